#include "rulka/core/bevel/edge_bevel.hpp"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/bevel_band.hpp"
#include "rulka/core/bevel/edge_loop_bevel.hpp"
#include "rulka/core/bevel/piecewise_edge_bevel.hpp"
#include "rulka/core/bevel/self_intersection.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Cube vertex indices (test::cube_mesh): 0 is the corner at the origin, with
// edges to 1 (x), 3 (y) and 4 (z).
IdSet edge_ids(const Mesh& mesh, std::initializer_list<std::pair<std::size_t, std::size_t>> pairs) {
  IdSet ids;
  for (const auto& [a, b] : pairs) ids.insert(test::edge_between(mesh, a, b).id);
  return ids;
}

const Face* face_with_id(const Mesh& mesh, const Uuid& id) {
  for (const Face& face : mesh.faces) {
    if (face.id == id) return &face;
  }
  return nullptr;
}

std::size_t used_vertex_count(const Mesh& mesh) {
  IdSet used;
  for (const Face& face : mesh.faces) used.insert(face.vertex_ids.begin(), face.vertex_ids.end());
  return used.size();
}

TEST(BevelEdges, RefusesBadAmountsAndEmptySelections) {
  ScopedSeededIds ids(1);
  const Mesh cube = test::cube_mesh();
  const IdSet one = edge_ids(cube, {{0, 1}});
  for (const float amount :
       {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(bevel_edges(cube, one, amount, 1)) << amount;
  }
  EXPECT_TRUE(bevel_edges(cube, one, 1e-3f, 1));
  EXPECT_FALSE(bevel_edges(cube, {}, 0.1f, 1));
  EXPECT_FALSE(bevel_edges(cube, {new_uuid()}, 0.1f, 1));
}

TEST(BevelEdges, CubeCornerGivesThreePentagonsAndATriangleCap) {
  ScopedSeededIds ids(2);
  const Mesh cube = test::cube_mesh();
  for (const std::uint8_t segments : {1, 3}) {  // no result face is a quad, so segments change nothing
    const auto result = bevel_edges(cube, edge_ids(cube, {{0, 1}, {0, 3}, {0, 4}}), 0.25f, segments);
    ASSERT_TRUE(result);
    EXPECT_TRUE(test::is_sound_mesh(result->mesh));
    ASSERT_EQ(result->result_faces.size(), 4u);
    std::vector<std::size_t> sizes;
    for (const Uuid& id : result->result_faces) {
      const Face* face = face_with_id(result->mesh, id);
      ASSERT_NE(face, nullptr);
      sizes.push_back(face->vertex_ids.size());
      if (face->vertex_ids.size() == 3) {
        for (const Uuid& corner : face->vertex_ids) {
          const Vector3 p = test::position_of(result->mesh, corner);
          EXPECT_NEAR(p.x + p.y + p.z, 0.25f, 1e-6f);  // each new vertex 0.25 along its edge
        }
      }
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 5, 5, 5}));
    EXPECT_EQ(result->mesh.faces.size(), 7u);
    EXPECT_EQ(result->mesh.vertices.size(), 10u);  // the corner itself is gone
  }
}

TEST(BevelEdges, SharedCornerLimitsEachNewVertexToItsEdge) {
  ScopedSeededIds ids(3);
  const Mesh cube = test::cube_mesh();
  const auto result = bevel_edges(cube, edge_ids(cube, {{0, 1}, {0, 3}, {0, 4}}), 5.0f, 1);
  ASSERT_TRUE(result);
  for (const Vertex& vertex : result->mesh.vertices) {
    const Vector3 p = vertex.position;
    const float sum = p.x + p.y + p.z;
    if (sum < 0.9f) {
      EXPECT_NEAR(sum, 0.45f, 1e-6f);
    }
  }
}

TEST(BevelEdges, SingleEdgeBandTrimsBothFacesAndAbsorbsTheEnds) {
  ScopedSeededIds ids(4);
  const Mesh cube = test::cube_mesh(2.0f);
  const IdSet edge = edge_ids(cube, {{0, 1}});
  const auto one = bevel_edges(cube, edge, 0.2f, 1);
  ASSERT_TRUE(one);
  EXPECT_TRUE(test::is_sound_mesh(one->mesh));
  EXPECT_EQ(one->mesh.faces.size(), 7u);
  // The absorbed corners leave the mesh rather than stay behind loose.
  EXPECT_EQ(one->mesh.vertices.size(), 10u);
  EXPECT_EQ(used_vertex_count(one->mesh), 10u);
  EXPECT_EQ(one->result_faces.size(), 1u);
  const auto three = bevel_edges(cube, edge, 0.2f, 3);
  ASSERT_TRUE(three);
  EXPECT_TRUE(test::is_sound_mesh(three->mesh));
  EXPECT_EQ(three->result_faces.size(), 3u);
  EXPECT_EQ(three->mesh.vertices.size(), 14u);
  EXPECT_EQ(used_vertex_count(three->mesh), 14u);
  // A vertex that was loose before is the user's, and stays.
  Mesh with_loose = cube;
  with_loose.vertices.push_back({new_uuid(), {5, 5, 5}});
  const auto kept = bevel_edges(with_loose, edge, 0.2f, 1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->mesh.vertices.size(), 11u);
  EXPECT_TRUE(
      std::ranges::any_of(kept->mesh.vertices, [&](const Vertex& v) { return v == with_loose.vertices.back(); }));
  // Segments 0 behaves as 1, and 200 as 8.
  EXPECT_EQ(bevel_edges(cube, edge, 0.2f, 0)->mesh.faces.size(), 7u);
  EXPECT_EQ(bevel_edges(cube, edge, 0.2f, 200)->result_faces.size(), 8u);
}

// The edges of the cap at z = depth that only one cap face uses: its outline
// and the rims of its holes.
IdSet cap_outline(const Mesh& mesh, float depth) {
  EdgeKeyMap<int> uses;
  for (const Face& face : mesh.faces) {
    const bool on_cap =
        std::ranges::all_of(face.vertex_ids, [&](const Uuid& id) { return test::position_of(mesh, id).z == depth; });
    if (!on_cap) continue;
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) ++uses[key];
  }
  IdSet ids;
  for (const Edge& edge : mesh.edges) {
    const auto found = uses.find(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
    if (found != uses.end() && found->second == 1) ids.insert(edge.id);
  }
  return ids;
}

TEST(BevelEdges, SelectionKindsEachFindABuilder) {
  ScopedSeededIds ids(5);
  const Mesh cube = test::cube_mesh();
  // Caps of several faces: at some outline corners an unselected cap edge
  // runs between the two selected ones.
  const Mesh l_shape =
      test::extruded_cap_mesh({{0.5f, 0.5f}, {3.5f, 0.5f}, {3.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 3.5f}, {0.5f, 3.5f}},
                              {{0, 1, 2, 3}, {3, 4, 5, 0}}, 0.25f);
  const Mesh ring = test::extruded_cap_mesh({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {2, 1}, {2, 2}, {1, 2}},
                                            {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}, 0.25f);
  // The same ring with the hole's rim raised: the cap's four faces slope, so
  // the faces at each outline corner do not lie in one plane.
  const Mesh sloped = [&] {
    Mesh mesh = ring;
    for (std::size_t i = 4; i < 8; ++i) mesh.vertices[i].position.z += 0.3f;
    return mesh;
  }();
  struct Case {
    const char* what;
    const Mesh* mesh;
    IdSet edges;
    long euler = 2;  // a ring is a torus
  };
  const Case cases[] = {
      {"two disjoint edges", &cube, edge_ids(cube, {{0, 1}, {6, 7}})},
      {"an L along one face", &cube, edge_ids(cube, {{0, 1}, {1, 2}})},
      {"a face boundary", &cube, edge_ids(cube, {{0, 1}, {1, 2}, {2, 3}, {3, 0}})},
      {"a chain of three", &cube, edge_ids(cube, {{3, 0}, {0, 1}, {1, 5}})},
      {"every edge", &cube,
       [&] {
         IdSet all;
         for (const Edge& edge : cube.edges) all.insert(edge.id);
         return all;
       }()},
      {"the outline of an L-shaped cap of two faces", &l_shape, cap_outline(l_shape, 0.25f)},
      {"both rims of a square ring's cap", &ring, cap_outline(ring, 0.25f), 0},
      // The same edges as the flat ring's: raising vertices keeps the ids.
      {"both rims of a sloped ring's cap", &sloped, cap_outline(ring, 0.25f), 0},
  };
  // The same solid a thousand times smaller or larger, or turned, bevels
  // alike: the same faces, the same shape at its own scale.
  const auto placed = [](Mesh mesh, float factor, bool turn) {
    for (Vertex& vertex : mesh.vertices)
      vertex.position = (turn ? test::turned(vertex.position) : vertex.position) * factor;
    return mesh;
  };
  for (const Case& c : cases) {
    for (const std::uint8_t segments : {1, 2, 3}) {
      std::optional<std::size_t> faces_at_one;
      for (const float scene : {1.0f, 1e-3f, 1e3f}) {
        for (const bool turn : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << c.what << ", " << int(segments) << " segments, scene x" << scene << (turn ? ", turned" : ""));
          const Mesh mesh = placed(*c.mesh, scene, turn);
          const auto result = bevel_edges(mesh, c.edges, 0.1f * scene, segments);
          ASSERT_TRUE(result);
          EXPECT_FALSE(result->result_faces.empty());
          const Mesh at_one = placed(result->mesh, 1.0f / scene, false);
          EXPECT_TRUE(test::is_sound_mesh(at_one, {.euler = c.euler}));
          EXPECT_EQ(result->mesh.id, c.mesh->id);
          EXPECT_TRUE(is_free_of_self_intersections(at_one));
          if (!faces_at_one) faces_at_one = result->mesh.faces.size();
          EXPECT_EQ(result->mesh.faces.size(), *faces_at_one);
        }
      }
    }
  }
}

TEST(BevelEdges, FaceWithOnlyOneCornerEdgeSelectedRefusesTheCorner) {
  ScopedSeededIds ids(6);
  // A 2x2 grid: four edges meet at the middle vertex (4). Three of them
  // selected leave a face around it with only one of its corner edges.
  const Mesh grid = test::quad_grid_mesh(2, 2);
  const auto result = truncate_shared_corner(
      grid,
      std::vector<Edge>{test::edge_between(grid, 4, 1), test::edge_between(grid, 4, 3), test::edge_between(grid, 4, 5)},
      grid.vertices[4].id, 0.2f, 1, false);
  EXPECT_FALSE(result);
}

TEST(BevelEdgeLoops, MiddleRingOfATubeIsBevelledInBothModes) {
  ScopedSeededIds ids(7);
  const Mesh tube = test::quad_tube_mesh(8, 2);
  EdgeKeySet ring;
  for (int s = 0; s < 8; ++s) ring.insert(make_edge_key(tube.vertices[8 + s].id, tube.vertices[8 + (s + 1) % 8].id));
  for (const bool profile : {true, false}) {
    for (const std::uint8_t segments : {1, 3}) {
      const auto result = bevel_edge_loops(tube, ring, 0.2f, segments, profile);
      ASSERT_TRUE(result) << profile << int(segments);
      EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = std::nullopt}));
      // One band of quads around the tube per strip.
      std::size_t quads = 0;
      for (const Face& face : result->mesh.faces) {
        quads += result->result_faces.contains(face.id) && face.vertex_ids.size() == 4 ? 1 : 0;
      }
      EXPECT_EQ(quads, 8u * (segments == 3 && profile ? 3 : (segments == 3 ? 16 : 1))) << profile;
    }
  }
  // The top ring carries a selected side in faces on one side only.
  EdgeKeySet top;
  for (int s = 0; s < 8; ++s) top.insert(make_edge_key(tube.vertices[16 + s].id, tube.vertices[16 + (s + 1) % 8].id));
  EXPECT_FALSE(bevel_edge_loops(tube, top, 0.2f, 1, true));
  // The four top edges of a box: the top face carries four selected sides.
  const Mesh cube = test::cube_mesh();
  EdgeKeySet box_top;
  for (const auto& [a, b] : {std::pair{3, 7}, {7, 6}, {6, 2}, {2, 3}}) {
    box_top.insert(make_edge_key(cube.vertices[a].id, cube.vertices[b].id));
  }
  EXPECT_FALSE(bevel_edge_loops(cube, box_top, 0.1f, 1, true));
}

TEST(BevelBand, BorderEdgeKeepsTheEdgeAndAddsAStrip) {
  ScopedSeededIds ids(8);
  const Mesh quad = test::quad_mesh();
  const Edge& border = test::edge_between(quad, 0, 1);
  const auto result =
      build_bevel_band(quad, EdgeKeySet{make_edge_key(border.vertex_ids[0], border.vertex_ids[1])}, 0.2f, 2);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->result_faces.size(), 1u);
  EXPECT_TRUE(std::any_of(result->mesh.edges.begin(), result->mesh.edges.end(),
                          [&](const Edge& edge) { return edge.id == border.id; }));
  EXPECT_EQ(result->mesh.faces.size(), 2u);
  for (const Face& face : result->mesh.faces) EXPECT_EQ(face.uvs.size(), face.vertex_ids.size());
}

TEST(BevelPiecewise, SecondEdgeSplitByTheFirstIsChamferedInPieces) {
  ScopedSeededIds ids(9);
  const Mesh cube = test::cube_mesh(2.0f);
  const std::vector<Edge> edges{test::edge_between(cube, 0, 1), test::edge_between(cube, 1, 2)};
  const auto result = bevel_edges_piecewise(cube, edges, 0.2f, 1);
  ASSERT_TRUE(result);
  EXPECT_GE(result->result_faces.size(), 2u);
  EXPECT_FALSE(bevel_edges_piecewise(cube, {}, 0.2f, 1));
  EXPECT_FALSE(bevel_edges_piecewise(Mesh{}, edges, 0.2f, 1));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
