/*
 * Checks how the face constructors choose UVs and ids. Faces are built from the fixed ids that
 * corners() makes, so two calls with one count describe the same corners. Four corners get the
 * unit square from new_face, while the other non-empty counts tried here get points on a circle,
 * as new_face_polygon_uvs gives for four too.
 */
#include <gtest/gtest.h>

#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

std::vector<Uuid> corners(std::size_t n) {
  std::vector<Uuid> ids;
  for (std::size_t i = 0; i < n; ++i) ids.push_back(test::id_of(i + 1));
  return ids;
}

void expect_near_uvs(const std::vector<Vector2>& actual, const std::vector<Vector2>& expected) {
  // ASSERT_EQ leaves this helper on a size mismatch, so the loop cannot index past the shorter
  // list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f) << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f) << i;
  }
}

TEST(FaceConstructors, Layouts) {
  const Face quad = new_face(corners(4));
  EXPECT_EQ(quad.uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(quad.vertex_ids, corners(4));
  EXPECT_FALSE(quad.material_id);
  EXPECT_FALSE(quad.paint_grid);

  const Face diamond = new_face_polygon_uvs(corners(4));
  EXPECT_EQ(diamond.uvs[0], (Vector2{1, 0.5f}));
  expect_near_uvs(diamond.uvs, {{1, 0.5f}, {0.5f, 1}, {0, 0.5f}, {0.5f, 0}});
  // Corner k of n sits at angle 2 pi k / n on a circle of radius 0.5 about (0.5, 0.5). For k = 1,
  // n = 3 that is (0.5 - 0.25, 0.5 + 0.433) = (0.25, 0.933).
  expect_near_uvs(new_face(corners(3)).uvs, {{1, 0.5f}, {0.25f, 0.933f}, {0.25f, 0.067f}});
  expect_near_uvs(new_face(corners(6)).uvs,
                  {{1, 0.5f}, {0.75f, 0.933f}, {0.25f, 0.933f}, {0, 0.5f}, {0.25f, 0.067f}, {0.75f, 0.067f}});
  expect_near_uvs(new_face(corners(2)).uvs, {{1, 0.5f}, {0, 0.5f}});
  EXPECT_TRUE(new_face({}).uvs.empty());
  EXPECT_TRUE(new_face_without_uvs(corners(4)).uvs.empty());
}

TEST(FaceConstructors, FreshIdsEachCall) {
  const Face a = new_face(corners(5));
  Face b = new_face(corners(5));
  EXPECT_NE(a.id, b.id);
  // Equality covers the id, so it is copied across before the rest of the two faces is compared.
  b.id = a.id;
  EXPECT_EQ(a, b);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
