// Cut through a box that already holds a hollow lying between the new
// opening's corner segments: the probe crosses nothing, yet the opening
// runs into the hollow. Cutting it like a clean prism would leave the
// hollow's walls standing in the new shaft: a closed mesh whose volume
// counts the overlap twice. Such a cut is refused, the mesh untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/cut_through.hpp"
#include "rulka/core/csg/through_prism.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"
#include "through_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::cube_with_inner_top_face;
using test::id_of;

// A 4-cube with an inner top face over 1.5..2.5 in x and y: the source. The
// shaft it opens is 1 x 1 x 4.
constexpr float kBoxVolume = 64.0f;
constexpr float kShaftVolume = 4.0f;

// An earlier tunnel along x through y 1.8..2.2 and z 1.5..2.5, cut from the
// side x = 4: it runs under the source between its corner segments.
void add_tunnel_between_corners(Mesh& mesh) {
  const Uuid side = test::cut_inner_side_face(mesh, 4, 1.8f, 2.2f, 1.5f, 2.5f);
  const CutThroughResult tunnel = cut_face_through(mesh, side);
  ASSERT_EQ(tunnel.status, kCutThroughSucceeded);
  mesh = tunnel.mesh;
}

struct HollowCase {
  std::string name;
  std::function<void(Mesh&)> add_hollow;
  double hollow_volume;
  bool refused;  // the hollow reaches into the opening
};

TEST(CutThroughHollow, HollowBetweenCornerSegmentsIsNeverCutAsAPrism) {
  const std::vector<HollowCase> cases = {
      {"earlier tunnel under the opening", add_tunnel_between_corners, 4 * 0.4 * 1.0, true},
      {"cavity inside the opening",
       [](Mesh& m) {
         test::add_box_cavity(m, {1.8f, 1.8f, 1.8f}, {2.2f, 2.2f, 2.2f});
       },
       0.4 * 0.4 * 0.4, true},
      {"cavity across one side of the opening",
       [](Mesh& m) {
         test::add_box_cavity(m, {2.3f, 1.8f, 1.8f}, {2.7f, 2.2f, 2.2f});
       },
       0.4 * 0.4 * 0.4, true},
      {"cavity beside the opening",
       [](Mesh& m) {
         test::add_box_cavity(m, {0.5f, 0.5f, 1.8f}, {0.9f, 0.9f, 2.2f});
       },
       0.4 * 0.4 * 0.4, false},
  };
  for (const HollowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSeededIds ids(31);
    Uuid source;
    Mesh mesh = cube_with_inner_top_face(4, 1.5f, 2.5f, source);
    c.add_hollow(mesh);
    ASSERT_TRUE(test::is_closed(mesh));
    ASSERT_TRUE(test::is_consistently_wound(mesh));
    ASSERT_NEAR(test::signed_volume(mesh), kBoxVolume - c.hollow_volume, 1e-3);

    // Nothing crosses the corner segments: only the opening itself shows
    // the hollow.
    const ThroughProbe probe = probe_through_face(mesh, source);
    ASSERT_TRUE(probe.opposite_face.has_value());
    EXPECT_TRUE(probe.crossings.empty());

    const CutThroughResult result = cut_face_through(mesh, source);
    if (c.refused) {
      EXPECT_EQ(result.status, static_cast<std::uint8_t>(CutThroughStatus::unresolved));
      EXPECT_EQ(result.mesh, mesh);
      EXPECT_TRUE(result.tunnel_face_ids.empty() && result.removed_face_ids.empty());
      continue;
    }
    ASSERT_EQ(result.status, kCutThroughSucceeded);
    EXPECT_EQ(result.tunnel_face_ids.size(), 4u);
    EXPECT_TRUE(test::is_closed(result.mesh));
    EXPECT_TRUE(test::is_consistently_wound(result.mesh));
    EXPECT_NEAR(test::signed_volume(result.mesh), kBoxVolume - c.hollow_volume - kShaftVolume, 1e-3);
  }
}

// The command refuses the same way and leaves document and history alone.
TEST(CutThroughHollow, CommandReportsUnresolvedAndCommitsNothing) {
  ScopedSeededIds ids(33);
  SceneObject object = test::edit_test_object(id_of(1), "Box", 4);
  Uuid source;
  object.mesh = cube_with_inner_top_face(4, 1.5f, 2.5f, source);
  test::add_box_cavity(object.mesh, {1.8f, 1.8f, 1.8f}, {2.2f, 2.2f, 2.2f});
  Document document = test::document_with_objects({object});
  document.selection.mode = SelectionMode::face;
  document.selection.object_ids = {id_of(1)};
  document.selection.face_ids = {source};
  const SelectionState selection = document.selection;
  const auto outcome = cut_through(document);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->kind, CutThroughOutcome::Kind::failed);
  EXPECT_STREQ(cut_through_message(*outcome).message_id, "cut-through-unresolved");
  EXPECT_EQ(document.model.objects[0].mesh, object.mesh);
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_EQ(document.selection.face_ids, selection.face_ids);
}

TEST(ThroughPrism, FacesReachingIntoTheOpening) {
  ScopedSeededIds ids(35);
  Uuid source;
  Mesh mesh = cube_with_inner_top_face(4, 1.5f, 2.5f, source);
  const ThroughProbe probe = probe_through_face(mesh, source);
  ASSERT_TRUE(probe.opposite_face.has_value());
  const IdSet ends{source, *probe.opposite_face};
  // The band around the source and the walls around the far face touch the
  // prism only on its boundary.
  EXPECT_EQ(faces_inside_through_prism(mesh, probe.corner_pairs, ends, 0.001f), std::vector<Uuid>{});
  // A face spanning the whole opening, its edges all outside it.
  Mesh wall = mesh;
  const std::size_t first = wall.vertices.size();
  for (const Vector3 p : {Vector3{1, 1, 2}, Vector3{3, 1, 2}, Vector3{3, 3, 2}, Vector3{1, 3, 2}}) {
    wall.vertices.push_back({new_uuid(), p});
  }
  Face across;
  across.id = id_of(500);
  for (std::size_t k = 0; k < 4; ++k) across.vertex_ids.push_back(wall.vertices[first + k].id);
  wall.faces.push_back(across);
  EXPECT_EQ(faces_inside_through_prism(wall, probe.corner_pairs, ends, 0.001f), std::vector<Uuid>{id_of(500)});
  // Without a prism to test against, nothing is vouched for.
  EXPECT_FALSE(faces_inside_through_prism(mesh, std::span(probe.corner_pairs).first(2), ends, 0.001f).has_value());
}

// An L-shaped opening is not convex: it is tested piece by piece, and its
// notch is not part of it.
TEST(ThroughPrism, LShapedOpeningLeavesItsNotchOut) {
  ScopedSeededIds ids(37);
  std::vector<CornerPair> pairs;
  for (const Vector2 p : {Vector2{1, 1}, Vector2{3, 1}, Vector2{3, 2}, Vector2{2, 2}, Vector2{2, 3}, Vector2{1, 3}}) {
    pairs.push_back({{p.x, p.y, 4}, {p.x, p.y, 0}});
  }
  const auto square = [](float x, float y, float z) {
    return std::vector<Vector3>{
        {x - 0.3f, y - 0.3f, z}, {x + 0.3f, y - 0.3f, z}, {x + 0.3f, y + 0.3f, z}, {x - 0.3f, y + 0.3f, z}};
  };
  std::vector<Vector3> points;
  for (const auto& [x, y] : {std::pair{2.5f, 2.5f}, std::pair{2.5f, 1.5f}, std::pair{1.5f, 2.5f}}) {
    const std::vector<Vector3> corners = square(x, y, 2);
    points.insert(points.end(), corners.begin(), corners.end());
  }
  // A wall in the plane x = 2 from the notch side into the long arm.
  for (const Vector3 p : {Vector3{2, 1.5f, 1}, Vector3{2, 2.5f, 1}, Vector3{2, 2.5f, 3}, Vector3{2, 1.5f, 3}}) {
    points.push_back(p);
  }
  const Mesh mesh = test::mesh_from_polygons(points, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}});
  const std::optional<std::vector<Uuid>> inside = faces_inside_through_prism(mesh, pairs, {}, 0.001f);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(*inside, (std::vector<Uuid>{mesh.faces[1].id, mesh.faces[2].id, mesh.faces[3].id}));
  // Reversed corner order describes the same opening.
  std::reverse(pairs.begin(), pairs.end());
  EXPECT_EQ(faces_inside_through_prism(mesh, pairs, {}, 0.001f), inside);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
