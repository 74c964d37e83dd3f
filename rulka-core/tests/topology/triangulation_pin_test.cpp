// Pins the exact output of triangulation (ids, float bits, list order) on a
// small mixed sheet, so that reworking it for speed cannot change a bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/topology/triangulation.hpp"
#include "support/mesh_fingerprint.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// A bumpy side x side quad grid; one row of quads is merged pairwise into
// hexagons, one face has a corner with no vertex, some carry a material, a
// paint grid or corner coordinates that do not fit, and some edges a crease.
Mesh triangulation_sheet(std::size_t side) {
  Mesh mesh;
  mesh.id = new_uuid();
  for (std::size_t y = 0; y <= side; ++y) {
    for (std::size_t x = 0; x <= side; ++x) {
      const float z = 0.3f * std::sin(1.3f * static_cast<float>(x)) * std::cos(0.9f * static_cast<float>(y));
      mesh.vertices.push_back(
          {new_uuid(), {static_cast<float>(x) * (1.0f + 0.05f * static_cast<float>(y)), static_cast<float>(y), z}});
    }
  }
  const auto at = [&](std::size_t x, std::size_t y) { return mesh.vertices[y * (side + 1) + x].id; };
  const Uuid material = new_uuid();
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      if (y == 1 && x + 1 < side && x % 2 == 0) {
        mesh.faces.push_back(
            new_face({at(x, y), at(x + 1, y), at(x + 2, y), at(x + 2, y + 1), at(x + 1, y + 1), at(x, y + 1)}));
        ++x;
        continue;
      }
      Face face = new_face({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
      if (mesh.faces.size() % 3 == 0) face.material_id = material;
      if (mesh.faces.size() % 5 == 0) face.paint_grid = StoredGrid{1, 2, 1, {new_uuid(), std::nullopt}};
      if (mesh.faces.size() % 7 == 0) face.uvs = {{0, 0}, {1, 0}};
      mesh.faces.push_back(std::move(face));
    }
  }
  mesh.faces.push_back(new_face({at(0, 0), at(1, 0), new_uuid(), at(0, 1)}));
  sync_mesh_edges(mesh);
  for (std::size_t i = 0; i < mesh.edges.size(); i += 4) mesh.edges[i].crease = 0.75f;
  return mesh;
}

TEST(TriangulationPin, MixedSheetGivesTheSameBitsAsBefore) {
  struct Case {
    const char* name;
    std::size_t every;  // select every n-th face
    std::uint64_t mesh_digest;
    std::uint64_t ids_digest;
  };
  const Case cases[] = {
      {"all faces", 1, 0xd035ea765ce4fcfa, 0x5aa5416684fc7284},
      {"every third face", 3, 0x2730c10eac433ed7, 0xa8e356611c36b1ff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSeededIds seeded(41);
    const Mesh mesh = triangulation_sheet(6);
    IdSet selected;
    for (std::size_t f = 0; f < mesh.faces.size(); f += c.every) selected.insert(mesh.faces[f].id);
    const auto result = triangulate_faces(mesh, selected);
    ASSERT_TRUE(result);
    std::vector<Uuid> triangles(result->triangle_ids.begin(), result->triangle_ids.end());
    std::sort(triangles.begin(), triangles.end());
    const std::uint64_t mesh_digest = test::mesh_fingerprint(result->mesh);
    const std::uint64_t ids_digest = test::ids_fingerprint(triangles);
    EXPECT_EQ(mesh_digest, c.mesh_digest) << std::hex << "0x" << mesh_digest;
    EXPECT_EQ(ids_digest, c.ids_digest) << std::hex << "0x" << ids_digest;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
