/*
 * Runs transform_face_uvs over a small numbered mesh and compares the resulting UV map with
 * coordinates worked out by hand. The operation is picked by number: 61 turns, 62 and 63 mirror,
 * 64 resets, 65 fits and 67 pastes. Two helpers supply the mesh and its starting map, and face
 * index k is read back as id_of(1001 + k). The rotation, flip and reset tests call several
 * operations on one map, so later checks build on earlier results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rulka/core/uv/uv_face_transforms.hpp"
#include "support/mesh_fixtures.hpp"
#include "uv_ops_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Compares corner by corner, so the same shape with its corners in another order fails. A size
// mismatch ends this helper but not the calling test.
void expect_near_uvs(const std::vector<Vector2>& actual, const std::vector<Vector2>& expected,
                     float tolerance = 1e-4f) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << i;
  }
}

// Two quads side by side in 3-D and UV, then a triangle: 2 x 1 quads.
Mesh quads_and_triangle() {
  return test::numbered_mesh({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {0, 1, 0}, {2, 1, 0}, {4, 1, 0}, {5, 0, 0}},
                             {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 6, 5}});
}

UvMap side_by_side(const Mesh& mesh) {
  return test::map_with(mesh, {{{0.2f, 0}, {0.6f, 0}, {0.6f, 0.5f}, {0.2f, 0.5f}},
                               {{0.6f, 0}, {1.0f, 0}, {1.0f, 0.5f}, {0.6f, 0.5f}},
                               {{0, 0}, {1, 0}, {0, 1}}});
}

TEST(UvFaceTransforms, RotationTurnsTheSelectionAsOnePiece) {
  const Mesh mesh = quads_and_triangle();
  UvMap map = side_by_side(mesh);
  const UvMap start = map;
  const auto faces = test::face_id_set(mesh, {0, 1});
  // Both quads together span u 0.2 to 1.0 and v 0 to 0.5. About that common centre an offset (x,
  // y) becomes (-y, x): corner (0.2, 0) has offset (-0.4, -0.25), which turns to (0.25, -0.4) and
  // lands on (0.85, -0.15).
  transform_face_uvs(map, mesh, faces, 61, std::nullopt);
  // Centre (0.6, 0.25): the shared edge stays shared.
  expect_near_uvs(map.face_coordinates[id_of(1001)],
                  {{0.85f, -0.15f}, {0.85f, 0.25f}, {0.35f, 0.25f}, {0.35f, -0.15f}});
  EXPECT_EQ(map.face_coordinates[id_of(1001)][1], map.face_coordinates[id_of(1002)][0]);
  // Three more quarter turns complete the circle. Rounding can add up on the way, so the turned
  // face gets a tolerance, while the unselected triangle must match exactly.
  for (int i = 0; i < 3; ++i) transform_face_uvs(map, mesh, faces, 61, std::nullopt);
  expect_near_uvs(map.face_coordinates[id_of(1001)], start.face_coordinates.at(id_of(1001)));
  EXPECT_EQ(map.face_coordinates[id_of(1003)], start.face_coordinates.at(id_of(1003)));
}

TEST(UvFaceTransforms, FlipsMirrorEachFaceInItsOwnBounds) {
  const Mesh mesh = quads_and_triangle();
  UvMap map = side_by_side(mesh);
  // Corner 2 keeps u = 0.6, so the bounds stay put while corner 1 now lies inside them and has to
  // move to min + max - u.
  map.face_coordinates[id_of(1001)][1] = {0.3f, 0};
  transform_face_uvs(map, mesh, test::face_id_set(mesh, {0}), 62, std::nullopt);
  // Bounds 0.2 .. 0.6 on u: 0.2 -> 0.6, 0.3 -> 0.5; v untouched.
  expect_near_uvs(map.face_coordinates[id_of(1001)], {{0.6f, 0}, {0.5f, 0}, {0.2f, 0.5f}, {0.6f, 0.5f}});
  transform_face_uvs(map, mesh, test::face_id_set(mesh, {2}), 63, std::nullopt);
  expect_near_uvs(map.face_coordinates[id_of(1003)], {{0, 1}, {1, 1}, {0, 0}});
}

TEST(UvFaceTransforms, ResetFitAndPaste) {
  const Mesh mesh = quads_and_triangle();
  UvMap map = side_by_side(mesh);
  // The reset puts the corners on a circle of radius 0.5 about (0.5, 0.5), starting at angle 0.
  // Corner 1, at 120 degrees, gets 0.5 - 0.25 = 0.25 and 0.5 + 0.433 = 0.933.
  transform_face_uvs(map, mesh, test::face_id_set(mesh, {2}), 64, std::nullopt);
  expect_near_uvs(map.face_coordinates[id_of(1003)], {{1, 0.5f}, {0.25f, 0.933f}, {0.25f, 0.067f}}, 1e-3f);

  // A 2 x 1 rectangle fills the whole unit square.
  transform_face_uvs(map, mesh, test::face_id_set(mesh, {0}), 65, std::nullopt);
  float min_u = 1, max_u = 0, min_v = 1, max_v = 0;
  for (const Vector2& c : map.face_coordinates[id_of(1001)]) {
    min_u = std::min(min_u, c.x), max_u = std::max(max_u, c.x), min_v = std::min(min_v, c.y),
    max_v = std::max(max_v, c.y);
  }
  EXPECT_NEAR(min_u, 0, 1e-6);
  EXPECT_NEAR(max_u, 1, 1e-6);
  EXPECT_NEAR(min_v, 0, 1e-6);
  EXPECT_NEAR(max_v, 1, 1e-6);

  const std::vector<Vector2> clip{{0.1f, 0.1f}, {0.2f, 0.1f}, {0.2f, 0.2f}, {0.1f, 0.2f}};
  const UvMap before = map;
  // The clip has four corners, so it goes onto both quads; the three-cornered triangle keeps its
  // own coordinates.
  transform_face_uvs(map, mesh, test::face_id_set(mesh, {0, 1, 2}), 67, clip);
  EXPECT_EQ(map.face_coordinates[id_of(1001)], clip);
  EXPECT_EQ(map.face_coordinates[id_of(1002)], clip);
  EXPECT_EQ(map.face_coordinates[id_of(1003)], before.face_coordinates.at(id_of(1003)));

  UvMap untouched = map;
  transform_face_uvs(untouched, mesh, test::face_id_set(mesh, {0, 1}), 67, std::nullopt);
  transform_face_uvs(untouched, mesh, test::face_id_set(mesh, {0, 1}), 66, clip);
  transform_face_uvs(untouched, mesh, test::face_id_set(mesh, {0, 1}), 99, clip);
  EXPECT_EQ(untouched, map);
}

TEST(UvFaceTransforms, AllNanSelectionChangesNothing) {
  const Mesh mesh = quads_and_triangle();
  UvMap map = test::map_with(mesh, {{{NAN, NAN}, {NAN, 0}, {0, NAN}, {NAN, NAN}}});
  map.face_coordinates[id_of(1002)] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const auto faces = test::face_id_set(mesh, {0});
  for (const std::uint8_t op : {61, 62, 63, 64, 65}) {
    UvMap copy = map;
    transform_face_uvs(copy, mesh, faces, op, std::nullopt);
    ASSERT_EQ(copy.face_coordinates.size(), map.face_coordinates.size());
    const auto& a = copy.face_coordinates[id_of(1001)];
    // NaN is unequal to itself, so the corners are tested for a remaining NaN instead of against
    // the originals. The cast prints the operation as a number, since std::uint8_t would stream as
    // a character.
    for (const Vector2& c : a) EXPECT_TRUE(std::isnan(c.x) || std::isnan(c.y)) << int(op);
  }
}

TEST(UvFaceTransforms, FitFallsBackToTheLayoutWithoutAFrame) {
  // A face whose corners all lie on one line still has a frame; a two-corner
  // face does not and gets the polygon layout.
  const Mesh mesh = test::numbered_mesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
  UvMap map = test::map_with(mesh, {{{0.3f, 0.3f}, {0.4f, 0.4f}}});
  // Two corners on the layout circle sit at 0 and 180 degrees, which gives (1, 0.5) and (0, 0.5).
  transform_face_uvs(map, mesh, test::face_id_set(mesh, {0}), 65, std::nullopt);
  expect_near_uvs(map.face_coordinates[id_of(1001)], {{1, 0.5f}, {0, 0.5f}});
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
