// Pins the exact output of the winding repair (corner and UV order of every
// face, the regenerated edges, the reversed ids) on small meshes whose faces
// need turning, so that reworking it for speed cannot change a single bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include "mesh/edge_sync.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

void reverse_face_of_pin(Face& face) {
  std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
  std::reverse(face.uvs.begin(), face.uvs.end());
}

// A torus with every other ring turned over and UVs on each face.
Mesh striped_torus() {
  Mesh mesh = test::quad_torus_mesh(8, 6);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    Face& face = mesh.faces[f];
    for (std::size_t k = 0; k < face.vertex_ids.size(); ++k) {
      face.uvs.push_back({static_cast<float>(f) * 0.25f, static_cast<float>(k) * 0.5f});
    }
    if ((f / 6) % 2 == 1) reverse_face_of_pin(face);
  }
  return mesh;
}

// The striped torus with its edges left stale: creases on some, one edge
// gone, a duplicate, a stranger edge, and a second vertex holding one id.
Mesh stale_striped_torus() {
  Mesh mesh = striped_torus();
  for (std::size_t e = 0; e < mesh.edges.size(); e += 4) mesh.edges[e].crease = 0.05f * static_cast<float>(e % 13);
  mesh.edges.erase(mesh.edges.begin() + 10);
  Edge twin = mesh.edges[12];
  twin.id = new_uuid();
  twin.crease = 0.9f;
  mesh.edges.push_back(twin);
  mesh.edges.push_back(Edge{new_uuid(), {mesh.vertices[0].id, mesh.vertices[20].id}, 0.7f});
  std::reverse(mesh.edges.begin() + 30, mesh.edges.begin() + 50);
  mesh.vertices.push_back({mesh.vertices[7].id, mesh.vertices[7].position});
  return mesh;
}

// The stale torus with faces that take no part: too few corners, an unknown
// corner id, a sliver.
Mesh edited_striped_torus() {
  Mesh mesh = stale_striped_torus();
  mesh.faces.insert(mesh.faces.begin() + 5, Face{new_uuid(), {mesh.vertices[1].id, mesh.vertices[2].id}, {}, {}, {}});
  mesh.faces.push_back(Face{new_uuid(), {mesh.vertices[3].id, new_uuid(), mesh.vertices[4].id}, {}, {}, {}});
  mesh.faces.push_back(Face{new_uuid(), {mesh.vertices[5].id, mesh.vertices[5].id, mesh.vertices[5].id}, {}, {}, {}});
  return mesh;
}

// Two closed pieces (one inward), an open strip with a loose vertex in
// front of it, and a lone inward quad.
Mesh scattered_pieces() {
  Mesh mesh = test::cube_mesh(1.0f, /*inward=*/true);
  Mesh outward = test::grid_cube_mesh(2);
  for (Vertex& v : outward.vertices) v.position.x += 4.0f;
  reverse_face_of_pin(outward.faces[3]);
  reverse_face_of_pin(outward.faces[17]);
  Mesh strip = test::mesh_from_polygons(
      {{0, 5, 0}, {1, 5, 0}, {2, 5, 0}, {0, 6, 0}, {1, 6, 0}, {2, 6, 0}, {1, 5.5f, 3}}, {{0, 1, 4, 3}, {4, 5, 2, 1}});
  for (const Mesh* part : {&outward, &strip}) {
    mesh.vertices.insert(mesh.vertices.end(), part->vertices.begin(), part->vertices.end());
    mesh.faces.insert(mesh.faces.end(), part->faces.begin(), part->faces.end());
    mesh.edges.insert(mesh.edges.end(), part->edges.begin(), part->edges.end());
  }
  return mesh;
}

// A bow-tie quad (its shoelace sum cancels, only its fan has a normal)
// first, a quad sharing a side with it and wound against it, a flat sliver
// on that quad, and a loose vertex above.
Mesh bow_tie_strip() {
  Mesh mesh = test::mesh_from_polygons(
      {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1.5f, 1, 0}, {0.5f, 0.5f, -2}},
      {{0, 1, 2, 3}, {1, 2, 4, 5}, {1, 6, 5}});
  return mesh;
}

// A band of eight quads closed with a half twist, listed out of order: no
// winding agrees everywhere, so which faces turn follows the walk's order.
Mesh moebius_band() {
  std::vector<Vector3> positions;
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 0.7853982f;
    const float twist = a / 2.0f;
    for (const float w : {-0.3f, 0.3f}) {
      const float r = 1.0f + w * std::cos(twist);
      positions.push_back({r * std::cos(a), r * std::sin(a), w * std::sin(twist)});
    }
  }
  std::vector<std::vector<int>> faces;
  for (const int i : {3, 0, 6, 1, 7, 4, 2, 5}) {
    const int j = (i + 1) % 8;
    // The last quad joins the far edge's ends the other way round.
    if (j == 0)
      faces.push_back({2 * i, 2 * i + 1, 0, 1});
    else
      faces.push_back({2 * i, 2 * i + 1, 2 * j + 1, 2 * j});
  }
  return test::mesh_from_polygons(positions, faces);
}

// Sides the walk must not cross or treats apart: a fin making an edge of
// three faces on a cube with one face turned, three pages on one spine
// (nothing joins them), a face that walks one of its sides twice, and two
// faces sharing a side from a vertex to itself.
Mesh odd_sides() {
  Mesh mesh = test::cube_mesh(1.0f);
  reverse_face_of_pin(mesh.faces[1]);
  const Face& side = mesh.faces[0];
  const Vertex tip{new_uuid(), {0.5f, -1.0f, 0.5f}};
  mesh.vertices.push_back(tip);
  mesh.faces.push_back(new_face({side.vertex_ids[1], side.vertex_ids[0], tip.id}));
  const Mesh loose = test::mesh_from_polygons(
      {{3, 0, 0},
       {4, 0, 0},
       {4, 1, 0},
       {3, 1, 1},
       {5, 1, 0},
       {5, 0, 1},
       {3, 2, 0},
       {4, 2, 1},
       {6, 0, 0},
       {6, 1, 0},
       {7, 0, 0},
       {7, 1, 0},
       {6, 0, 1},
       {6, 1, 1},
       {5.5f, 0, -0.5f},
       {5.5f, 1, -0.5f}},
      {{0, 1, 2, 0, 1, 3}, {2, 2, 4, 5}, {2, 2, 6, 7}, {1, 4, 2}, {8, 9, 11, 10}, {8, 9, 13, 12}, {9, 8, 14, 15}});
  mesh.vertices.insert(mesh.vertices.end(), loose.vertices.begin(), loose.vertices.end());
  mesh.faces.insert(mesh.faces.end(), loose.faces.begin(), loose.faces.end());
  return mesh;
}

TEST(OrientFaceWindingPin, MeshesGiveTheSameBitsAsBefore) {
  struct PinCase {
    const char* name;
    std::function<Mesh()> make;
    std::uint64_t expected;
  };
  const PinCase cases[] = {
      {"inward cube", [] { return test::cube_mesh(2.0f, true); }, 0xb9b1824884cdee24},
      {"striped torus", striped_torus, 0x78a4a31646658c89},
      {"striped torus, edges in step",
       [] {
         Mesh mesh = striped_torus();
         sync_mesh_edges(mesh);
         return mesh;
       },
       0x78a4a31646658c89},
      {"striped torus, stale edges", stale_striped_torus, 0xca1ad5adc9a898a9},
      {"striped torus, stale edges, unusable faces", edited_striped_torus, 0x9155a1fd06f2b2ae},
      {"striped torus, no edges",
       [] {
         Mesh mesh = striped_torus();
         mesh.edges.clear();
         return mesh;
       },
       0x75b4f3a30f12040d},
      {"bow tie strip", bow_tie_strip, 0xe5a6bde14194ddbe},
      {"scattered pieces", scattered_pieces, 0x8f1d8cd5b1485fb7},
      {"outward torus", [] { return test::quad_torus_mesh(8, 6); }, 0xc201ec141ae40c2f},
      {"moebius band", moebius_band, 0xa6744077dd951cc1},
      {"odd sides", odd_sides, 0x5d3383b46e741bdd},
  };
  for (const PinCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = [&] {
      ScopedSeededIds seeded(41);
      return c.make();
    }();
    Mesh same = mesh;
    const IdSet flipped = [&] {
      ScopedSeededIds seeded(43);
      return orient_face_winding(mesh);
    }();
    std::vector<Uuid> ids(flipped.begin(), flipped.end());
    std::sort(ids.begin(), ids.end());
    test::Fnv digest;
    digest.u32(static_cast<std::uint32_t>(test::mesh_fingerprint(mesh)));
    digest.u32(static_cast<std::uint32_t>(test::mesh_fingerprint(mesh) >> 32));
    digest.ids(ids);
    EXPECT_EQ(digest.h, c.expected) << std::hex << digest.h;
    // The in-place form turns the same faces and leaves the same mesh.
    ScopedSeededIds seeded(43);
    EXPECT_EQ(orient_face_winding_in_place(same), ids.size());
    EXPECT_EQ(test::mesh_fingerprint(same), test::mesh_fingerprint(mesh));
  }
}

// The edges the repair leaves are those a regeneration from the turned faces
// and the old edges gives, whichever way the repair comes to them.
TEST(OrientFaceWinding, EdgesMatchARegenerationOfTheTurnedFaces) {
  const std::function<Mesh()> makes[] = {
      striped_torus, stale_striped_torus, edited_striped_torus, bow_tie_strip, scattered_pieces, [] {
        Mesh mesh = stale_striped_torus();
        std::reverse(mesh.edges.begin(), mesh.edges.end());
        mesh.edges.resize(mesh.edges.size() / 2);
        return mesh;
      }};
  for (const auto& make : makes) {
    const Mesh before = [&] {
      ScopedSeededIds seeded(5);
      return make();
    }();
    Mesh repaired = before;
    Mesh regenerated = before;
    {
      ScopedSeededIds seeded(6);
      ASSERT_GT(orient_face_winding_in_place(repaired), 0u);
    }
    regenerated.faces = repaired.faces;
    {
      ScopedSeededIds seeded(6);
      sync_mesh_edges(regenerated);
    }
    EXPECT_EQ(repaired, regenerated);
  }
}

// Edge regeneration and the repair in one: the same mesh, to the ids drawn,
// as regenerating from the old edges and then repairing, whether faces turn
// or not and whether every side gets a number or some fall back to the ids;
// and the validity it reports is validate_mesh's of that mesh.
TEST(SyncEdgesAndOrientWinding, GivesWhatRegeneratingThenRepairingGives) {
  struct FusedCase {
    const char* name;
    std::function<Mesh()> make;
  };
  const FusedCase cases[] = {
      {"inward cube", [] { return test::cube_mesh(2.0f, true); }},
      {"striped torus", striped_torus},
      {"striped torus, stale edges", stale_striped_torus},
      {"striped torus, stale edges, unusable faces", edited_striped_torus},
      {"bow tie strip", bow_tie_strip},
      {"scattered pieces", scattered_pieces},
      {"outward torus", [] { return test::quad_torus_mesh(8, 6); }},
      {"outward torus, half its edges gone",
       [] {
         Mesh mesh = test::quad_torus_mesh(8, 6);
         mesh.edges.resize(mesh.edges.size() / 2);
         return mesh;
       }},
      {"inward grid cube, half its edges gone",
       [] {
         Mesh mesh = test::grid_cube_mesh(3);
         for (Face& face : mesh.faces) reverse_face_of_pin(face);
         mesh.edges.resize(mesh.edges.size() / 2);
         return mesh;
       }},
      {"a face with a short UV list",
       [] {
         Mesh mesh = test::quad_torus_mesh(8, 6);
         mesh.faces[9].uvs = {{0, 0}, {1, 0}};
         return mesh;
       }},
      {"a face naming one corner twice",
       [] {
         Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 0}, {0, 2, 3}});
         return mesh;
       }},
      {"no faces", [] { return Mesh{}; }},
      {"only slivers",
       [] {
         Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
         return mesh;
       }},
  };
  for (const FusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh before = [&] {
      ScopedSeededIds seeded(17);
      return c.make();
    }();
    // The edit's new mesh has no edges yet; they come from the source's.
    Mesh fused = before;
    fused.edges.clear();
    Mesh stepwise = fused;
    std::size_t turned_fused = 0, turned_stepwise = 0;
    bool valid = !validate_mesh(before);
    {
      ScopedSeededIds seeded(19);
      turned_fused = sync_edges_and_orient_winding(fused, before.edges, &valid);
    }
    {
      ScopedSeededIds seeded(19);
      sync_mesh_edges_from(stepwise, before.edges);
      turned_stepwise = orient_face_winding_in_place(stepwise);
    }
    EXPECT_EQ(turned_fused, turned_stepwise);
    EXPECT_EQ(fused, stepwise);
    EXPECT_EQ(valid, validate_mesh(stepwise));
  }
}

// The repair on an edit's own numbering: the same mesh, to the ids drawn, as
// the repair of the ids, whether faces turn or not, on every piece shape,
// and when a face without a normal sends it back to the ids.
TEST(OrientNumberedWindingInPlace, GivesWhatTheRepairOfTheIdsGives) {
  const std::function<Mesh()> makes[] = {
      [] { return test::cube_mesh(2.0f, true); },
      striped_torus,
      bow_tie_strip,
      scattered_pieces,
      [] { return test::quad_torus_mesh(8, 6); },
      moebius_band,
      odd_sides,
      [] {
        return test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 3}, {0, 1, 2}});
      },
  };
  for (std::size_t k = 0; k < std::size(makes); ++k) {
    SCOPED_TRACE(k);
    Mesh by_ids = [&] {
      ScopedSeededIds seeded(23);
      Mesh mesh = makes[k]();
      sync_mesh_edges(mesh);
      return mesh;
    }();
    Mesh numbered = by_ids;
    IdMap<std::uint32_t> at;
    for (std::uint32_t v = 0; v < numbered.vertices.size(); ++v) at.emplace(numbered.vertices[v].id, v);
    std::vector<std::uint32_t> first{0}, corners;
    for (const Face& face : numbered.faces) {
      for (const Uuid& id : face.vertex_ids) corners.push_back(at.at(id));
      first.push_back(static_cast<std::uint32_t>(corners.size()));
    }
    std::vector<std::array<std::uint32_t, 2>> ends;
    for (const Edge& edge : numbered.edges) ends.push_back({at.at(edge.vertex_ids[0]), at.at(edge.vertex_ids[1])});
    std::size_t turned_by_ids = 0, turned_numbered = 0;
    {
      ScopedSeededIds seeded(29);
      turned_by_ids = orient_face_winding_in_place(by_ids);
    }
    {
      ScopedSeededIds seeded(29);
      turned_numbered = orient_numbered_winding_in_place(numbered, first, corners, ends);
    }
    EXPECT_EQ(turned_numbered, turned_by_ids);
    EXPECT_EQ(numbered, by_ids);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
