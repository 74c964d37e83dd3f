// Pins the exact output of edge regeneration (ids, order, creases kept, the
// corner order of each edge) on small meshes, so that reworking its tables
// for speed cannot change a single bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "support/mesh_fingerprint.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// A side x side grid of quads in y-major order, edges not yet made.
Mesh edge_pin_grid(std::size_t side) {
  Mesh mesh;
  mesh.id = new_uuid();
  for (std::size_t i = 0; i < (side + 1) * (side + 1); ++i) {
    mesh.vertices.push_back({new_uuid(), {static_cast<float>(i % (side + 1)), static_cast<float>(i / (side + 1)), 0}});
  }
  const auto at = [&](std::size_t x, std::size_t y) { return mesh.vertices[y * (side + 1) + x].id; };
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      mesh.faces.push_back(Face{new_uuid(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}, {}, {}, {}});
    }
  }
  return mesh;
}

// An edited grid: old edges with creases, duplicates, NaN, odd arities and
// strangers, then faces reversed, dropped, split and added, some corners
// naming no vertex.
Mesh edited_grid() {
  Mesh mesh = edge_pin_grid(6);
  sync_mesh_edges(mesh);
  for (std::size_t e = 0; e < mesh.edges.size(); e += 3) mesh.edges[e].crease = 0.1f * static_cast<float>(e % 11);
  // Duplicates of some keys: larger, equal, smaller and NaN creases, some
  // reversed.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float dup_creases[] = {0.9f, 0.0f, nan, 0.5f, 0.3f};
  for (std::size_t k = 0; k < 10; ++k) {
    Edge copy = mesh.edges[k * 4];
    copy.id = new_uuid();
    copy.crease = dup_creases[k % 5];
    if (k % 2) std::swap(copy.vertex_ids[0], copy.vertex_ids[1]);
    mesh.edges.push_back(copy);
  }
  mesh.edges[7].crease = nan;
  mesh.edges[9].vertex_ids.push_back(mesh.vertices[0].id);
  mesh.edges[11].vertex_ids.pop_back();
  mesh.edges.push_back(Edge{new_uuid(), {new_uuid(), mesh.vertices[3].id}, 0.4f});
  std::reverse(mesh.edges.begin() + 20, mesh.edges.begin() + 40);

  std::reverse(mesh.faces[5].vertex_ids.begin(), mesh.faces[5].vertex_ids.end());
  std::reverse(mesh.faces[0].vertex_ids.begin(), mesh.faces[0].vertex_ids.end());
  mesh.faces.erase(mesh.faces.begin() + 14);
  // Face 20 split along a diagonal.
  const std::vector<Uuid> quad = mesh.faces[20].vertex_ids;
  mesh.faces[20].vertex_ids = {quad[0], quad[1], quad[2]};
  mesh.faces.push_back(Face{new_uuid(), {quad[0], quad[2], quad[3]}, {}, {}, {}});
  // Degenerate and dangling faces.
  const Uuid stranger = new_uuid();
  mesh.faces.insert(mesh.faces.begin() + 3, Face{new_uuid(), {}, {}, {}, {}});
  mesh.faces.push_back(Face{new_uuid(), {mesh.vertices[2].id}, {}, {}, {}});
  mesh.faces.push_back(Face{new_uuid(), {mesh.vertices[9].id, mesh.vertices[2].id}, {}, {}, {}});
  mesh.faces.push_back(Face{new_uuid(), {stranger, mesh.vertices[40].id, mesh.vertices[40].id}, {}, {}, {}});
  return mesh;
}

// A fan of `spokes` triangles around a hub listed first, each triangle
// walked from the hub, and a second fan sharing the rim: the hub ends more
// edges than a short walk of its own reaches.
Mesh hub_fans(std::size_t spokes) {
  Mesh mesh;
  mesh.id = new_uuid();
  mesh.vertices.push_back({new_uuid(), {0, 0, 0}});
  mesh.vertices.push_back({new_uuid(), {0, 0, 1}});
  for (std::size_t i = 0; i < spokes; ++i) {
    const float a = static_cast<float>(i) / static_cast<float>(spokes) * 6.2831855f;
    mesh.vertices.push_back({new_uuid(), {std::cos(a), std::sin(a), 0}});
  }
  const auto rim = [&](std::size_t i) { return mesh.vertices[2 + i % spokes].id; };
  for (std::size_t i = 0; i < spokes; ++i) {
    mesh.faces.push_back(Face{new_uuid(), {mesh.vertices[0].id, rim(i), rim(i + 1)}, {}, {}, {}});
  }
  for (std::size_t i = 0; i < spokes; ++i) {
    mesh.faces.push_back(Face{new_uuid(), {rim(i + 1), rim(i), mesh.vertices[1].id}, {}, {}, {}});
  }
  return mesh;
}

TEST(EdgeSyncPin, MeshesGiveTheSameBitsAsBefore) {
  struct PinCase {
    const char* name;
    Mesh (*make)();
    std::uint64_t expected;
  };
  const PinCase cases[] = {
      {"grid from nothing", [] { return edge_pin_grid(7); }, 0xdf65f104e329cc4c},
      {"edited grid", edited_grid, 0xa652357942fec2e0},
      {"edited grid, edges dropped",
       [] {
         Mesh mesh = edited_grid();
         mesh.edges.clear();
         return mesh;
       },
       0xa3f62905b1619a04},
      {"two fans around hubs", [] { return hub_fans(100); }, 0xb24987a4efea8117},
      {"two fans, edges kept and shuffled",
       [] {
         Mesh mesh = hub_fans(100);
         sync_mesh_edges(mesh);
         for (std::size_t e = 0; e < mesh.edges.size(); e += 7) mesh.edges[e].crease = 0.25f;
         std::reverse(mesh.edges.begin(), mesh.edges.end());
         mesh.faces.erase(mesh.faces.begin() + 40, mesh.faces.begin() + 60);
         return mesh;
       },
       0x7bbb233eac512569},
  };
  for (const PinCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSeededIds seeded(23);
    Mesh mesh = c.make();
    sync_mesh_edges(mesh);
    const std::uint64_t first = test::mesh_fingerprint(mesh);
    EXPECT_EQ(first, c.expected) << std::hex << first;
    // A second pass over its own output changes nothing.
    sync_mesh_edges(mesh);
    EXPECT_EQ(test::mesh_fingerprint(mesh), first);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
