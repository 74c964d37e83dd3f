#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/modeling/loop_cut.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// cube_mesh(1): corners 0..7 at {0,0,0} {1,0,0} {1,1,0} {0,1,0} {0,0,1}
// {1,0,1} {1,1,1} {0,1,1}. The edge from corner 0 to corner 1 lies on the
// ring of the four faces around the x axis.
const Edge& edge_of(const Mesh& mesh, int a, int b) {
  const Edge* edge = test::edge_between(mesh, mesh.vertices[a].id, mesh.vertices[b].id);
  EXPECT_NE(edge, nullptr);
  return *edge;
}

// The x coordinates of the vertices the cut made.
std::vector<float> new_x_values(const Mesh& before, const Mesh& after) {
  std::vector<float> xs;
  for (std::size_t i = before.vertices.size(); i < after.vertices.size(); ++i)
    xs.push_back(after.vertices[i].position.x);
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end(), [](float a, float b) { return std::fabs(a - b) < 1e-6f; }), xs.end());
  return xs;
}

TEST(LoopCut, BoxRingStaysClosedForEveryPositionAndMirror) {
  struct Case {
    float position;
    bool mirror;
    std::vector<float> cuts;
  };
  const std::vector<Case> cases{
      {0.25f, false, {0.25f}},    {0.0f, false, {0.05f}}, {1.0f, false, {0.95f}},
      {0.3f, true, {0.3f, 0.7f}}, {0.5f, true, {0.5f}},   {0.8f, true, {0.2f, 0.8f}},
  };
  for (const Case& c : cases) {
    ScopedSeededIds ids(3);
    Mesh box = test::cube_mesh(1.0f);
    Edge& seed = const_cast<Edge&>(edge_of(box, 0, 1));
    seed.vertex_ids = {box.vertices[0].id, box.vertices[1].id};  // the cut counts from x = 0
    const auto result = loop_cut(box, {seed.id}, c.position, c.mirror);
    ASSERT_TRUE(result) << c.position;
    const std::size_t k = c.cuts.size();
    EXPECT_TRUE(test::is_sound_mesh(result->mesh)) << c.position << " " << c.mirror;
    EXPECT_EQ(test::euler_characteristic(result->mesh), 2);
    EXPECT_EQ(result->mesh.vertices.size(), 8 + 4 * k);
    EXPECT_EQ(result->mesh.faces.size(), 2 + 4 * (k + 1));
    EXPECT_EQ(result->element_ids.size(), 4 * (k + 1));
    EXPECT_EQ(result->mesh.id, box.id);
    const std::vector<float> xs = new_x_values(box, result->mesh);
    ASSERT_EQ(xs.size(), k);
    for (std::size_t i = 0; i < k; ++i) EXPECT_NEAR(xs[i], c.cuts[i], 1e-6f);
  }
}

TEST(LoopCut, FractionCountsFromTheSeedEdgesFirstVertex) {
  ScopedSeededIds ids(4);
  Mesh box = test::cube_mesh(1.0f);
  Edge& seed = const_cast<Edge&>(edge_of(box, 0, 1));
  seed.vertex_ids = {box.vertices[0].id, box.vertices[1].id};
  const auto forward = loop_cut(box, {seed.id}, 0.25f, false);
  seed.vertex_ids = {box.vertices[1].id, box.vertices[0].id};
  const auto backward = loop_cut(box, {seed.id}, 0.25f, false);
  ASSERT_TRUE(forward && backward);
  EXPECT_EQ(new_x_values(box, forward->mesh), (std::vector<float>{0.25f}));
  EXPECT_EQ(new_x_values(box, backward->mesh), (std::vector<float>{0.75f}));
}

TEST(LoopCut, NothingToCut) {
  const Mesh box = test::cube_mesh(1.0f);
  const Uuid seed = edge_of(box, 0, 1).id;
  EXPECT_FALSE(loop_cut(box, {seed}, std::numeric_limits<float>::quiet_NaN(), false));
  EXPECT_FALSE(loop_cut(box, {seed}, std::numeric_limits<float>::infinity(), true));
  EXPECT_FALSE(loop_cut(box, {}, 0.5f, false));
  EXPECT_FALSE(loop_cut(box, {test::id_of(999)}, 0.5f, false));
  // Edges that only triangles use start no ring.
  const Mesh triangle = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  EXPECT_FALSE(loop_cut(triangle, {triangle.edges[0].id}, 0.5f, false));
}

// Two seeds on one ring, stored in opposite directions: one cut, on the rail
// of the first seed in edge order, and no crack where the walks meet.
TEST(LoopCut, TwoSeedsOnOneRingCutItOnce) {
  ScopedSeededIds ids(5);
  Mesh box = test::cube_mesh(1.0f);
  Edge& first = const_cast<Edge&>(edge_of(box, 0, 1));
  Edge& second = const_cast<Edge&>(edge_of(box, 6, 7));
  first.vertex_ids = {box.vertices[0].id, box.vertices[1].id};
  second.vertex_ids = {box.vertices[6].id, box.vertices[7].id};  // x falls from 1 to 0
  const auto result = loop_cut(box, {first.id, second.id}, 0.2f, false);
  ASSERT_TRUE(result);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh));
  EXPECT_EQ(result->element_ids.size(), 8u);
  const bool first_wins =
      std::find(box.edges.begin(), box.edges.end(), first) < std::find(box.edges.begin(), box.edges.end(), second);
  EXPECT_EQ(new_x_values(box, result->mesh), (std::vector<float>{first_wins ? 0.2f : 0.8f}));
}

// A ring of quads joined with a half twist comes back onto its own rail
// turned over: a cut off the middle cannot meet itself, so nothing is cut;
// the mirrored pair of cuts can.
TEST(LoopCut, TwistedRingIsCutOnlyWhenTheCutsAreSymmetric) {
  std::vector<Vector3> positions;
  for (int i = 0; i < 4; ++i) {
    const float a = static_cast<float>(i) * 1.5707964f;
    positions.push_back({std::cos(a) * 2, -0.5f, std::sin(a) * 2});
  }
  for (int i = 0; i < 4; ++i) positions.push_back({positions[i].x, 0.5f, positions[i].z});
  // Bottom b_i = i, top t_i = 4 + i; the last quad swaps top and bottom.
  const Mesh twisted = test::mesh_from_polygons(positions, {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 0, 7}});
  const Edge* rung = test::edge_between(twisted, twisted.vertices[1].id, twisted.vertices[5].id);
  ASSERT_NE(rung, nullptr);
  EXPECT_FALSE(loop_cut(twisted, {rung->id}, 0.3f, false));
  const auto mirrored = loop_cut(twisted, {rung->id}, 0.3f, true);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->element_ids.size(), 12u);
  EXPECT_EQ(mirrored->mesh.vertices.size(), 16u);
}

TEST(LoopCut, CylinderRingClosesOnItself) {
  ScopedSeededIds ids(6);
  const Mesh tube = test::tube_with_caps(16);
  const Edge* vertical = test::edge_between(tube, tube.vertices[3].id, tube.vertices[16 + 3].id);
  ASSERT_NE(vertical, nullptr);
  const auto result = loop_cut(tube, {vertical->id}, 0.5f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 32u);
  EXPECT_EQ(result->mesh.vertices.size(), 48u);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh));
  for (std::size_t i = 32; i < 48; ++i) EXPECT_NEAR(result->mesh.vertices[i].position.y, 0.0f, 1e-6f);
}

// A ring running up the side meets the polygon caps: it stops there, and
// each cap takes the new vertex on its side as a corner instead of leaving
// a T-junction.
TEST(LoopCut, RingEndingAtPolygonsThreadsThemInsteadOfLeavingACrack) {
  ScopedSeededIds ids(7);
  const Mesh tube = test::tube_with_caps(8);
  const Edge* bottom = test::edge_between(tube, tube.vertices[0].id, tube.vertices[1].id);
  ASSERT_NE(bottom, nullptr);
  const auto result = loop_cut(tube, {bottom->id}, 0.5f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 2u);  // only side quad 0 is cut
  EXPECT_TRUE(test::is_sound_mesh(result->mesh));
  EXPECT_EQ(test::open_side_count(result->mesh), 0u);
  for (const Face& face : result->mesh.faces) {
    if (face.vertex_ids.size() > 4) {
      EXPECT_EQ(face.vertex_ids.size(), 9u);  // each cap gained one corner
    }
  }
}

// A second shell whose faces touch the ring, and a seam of duplicated
// vertices, are not welded to the cut.
TEST(LoopCut, LeavesTouchingShellsApart) {
  ScopedSeededIds ids(8);
  Mesh mesh = test::cube_mesh(1.0f);
  Mesh other = test::cube_mesh(1.0f);
  for (Vertex& vertex : other.vertices) vertex.position.x += 1.0f;  // shares the face x = 1
  mesh.vertices.insert(mesh.vertices.end(), other.vertices.begin(), other.vertices.end());
  mesh.edges.insert(mesh.edges.end(), other.edges.begin(), other.edges.end());
  mesh.faces.insert(mesh.faces.end(), other.faces.begin(), other.faces.end());
  // The ring around the y axis of the first cube passes its face x = 1.
  const auto result = loop_cut(mesh, {edge_of(mesh, 0, 3).id}, 0.5f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.vertices.size(), 16u + 4u);
  for (std::size_t i = 0; i < other.faces.size(); ++i) {
    EXPECT_EQ(*test::face_with_id(result->mesh, other.faces[i].id), other.faces[i]);
  }
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = true, .euler = 4}));
}

TEST(LoopCut, NewFacesKeepMaterialUvsAndPaint) {
  ScopedSeededIds ids(9);
  Mesh sheet = test::grid_sheet(2, 1);
  sheet.faces[0].material_id = test::id_of(77);
  sheet.faces[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  sheet.faces[0].paint_grid = StoredGrid{2, 2, 2, {test::id_of(5), test::id_of(5), test::id_of(5), test::id_of(5)}};
  sheet.faces[1].uvs.clear();
  // The rung between the two quads: the ring runs along the strip and cuts
  // both quads lengthwise at y = 0.25.
  const Edge& rung = edge_of(sheet, 1, 4);
  const auto result = loop_cut(sheet, {rung.id}, 0.25f, false);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->element_ids.size(), 4u);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = 1}));
  int painted = 0;
  for (const Face& face : result->mesh.faces) {
    ASSERT_EQ(face.uvs.size(), face.vertex_ids.size());
    float mean_x = 0;
    for (const Uuid& id : face.vertex_ids) mean_x += test::position_of(result->mesh, id).x;
    if (mean_x / static_cast<float>(face.vertex_ids.size()) > 1.0f) continue;  // a piece of the second quad
    EXPECT_EQ(face.material_id, test::id_of(77));
    painted += face.paint_grid ? 1 : 0;
    for (std::size_t c = 0; c < face.vertex_ids.size(); ++c) {
      const Vector3 p = test::position_of(result->mesh, face.vertex_ids[c]);
      EXPECT_NEAR(face.uvs[c].x, p.x, 1e-6f);
      EXPECT_NEAR(face.uvs[c].y, p.y, 1e-6f);
    }
  }
  EXPECT_EQ(painted, 2);
}

TEST(LoopCut, CrossedCreasesAreDroppedOthersKept) {
  ScopedSeededIds ids(10);
  Mesh box = test::cube_mesh(1.0f);
  const Uuid crossed = edge_of(box, 3, 2).id;
  const Uuid along = edge_of(box, 0, 3).id;
  for (Edge& edge : box.edges) {
    if (edge.id == crossed || edge.id == along) edge.crease = 1.0f;
  }
  const auto result = loop_cut(box, {edge_of(box, 0, 1).id}, 0.5f, false);
  ASSERT_TRUE(result);
  float crossed_crease = 0;
  for (const Edge& edge : result->mesh.edges) {
    EXPECT_NE(edge.id, crossed);
    if (edge.id == along) {
      EXPECT_EQ(edge.crease, 1.0f);
    }
    crossed_crease = std::max(crossed_crease, edge.id == along ? 0.0f : edge.crease);
  }
  EXPECT_EQ(crossed_crease, 0.0f);
}

TEST(LoopCut, FacesToEdges) {
  const Mesh sheet = test::grid_sheet(3, 1);
  EXPECT_TRUE(faces_to_loop_cut_edges(sheet, {sheet.faces[0].id}).empty());
  EXPECT_EQ(faces_to_loop_cut_edges(sheet, {sheet.faces[0].id, sheet.faces[1].id}), (IdSet{edge_of(sheet, 1, 5).id}));
  EXPECT_EQ(faces_to_loop_cut_edges(sheet, test::all_face_ids(sheet)),
            (IdSet{edge_of(sheet, 1, 5).id, edge_of(sheet, 2, 6).id}));
  // Selecting two quads of a strip cuts the strip lengthwise.
  ScopedSeededIds ids(11);
  const auto result =
      loop_cut(sheet, faces_to_loop_cut_edges(sheet, {sheet.faces[0].id, sheet.faces[1].id}), 0.5f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 6u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
