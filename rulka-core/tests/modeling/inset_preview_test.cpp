/*
 * Asks inset_preview_outlines for the rings of small flat meshes and checks how many come back and
 * where their points lie. Each outline pairs an outer ring, the selection's own boundary, with an
 * inner ring moved inwards by the amount. Input that gives no ring shows up as an empty or shorter
 * list, so the tests compare sizes before they index into it.
 */
#include "rulka/core/modeling/inset_preview.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modeling/modeling_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(InsetPreviewOutlines, EmptyForUnusableInput) {
  const Mesh grid = test::grid_mesh(2, 1);
  const IdSet all = test::all_face_ids(grid);
  // NaN compares false with everything, so a plain `amount <= 0` check would let it through;
  // infinity passes such a check too.
  for (const float amount : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
    EXPECT_TRUE(inset_preview_outlines(grid, all, amount, true).empty());
  }
  EXPECT_TRUE(inset_preview_outlines(grid, {}, 0.2f, true).empty());
}

TEST(InsetPreviewOutlines, AmountBeyondTheLimitGivesTheLimitRing) {
  const Mesh grid = test::grid_mesh(1, 1);
  const auto beyond = inset_preview_outlines(grid, test::all_face_ids(grid), 10.0f, false);
  // An amount of 10 is cut down to 0.475, so both calls must give equal outlines. The first outer
  // corner is the origin, so the inner corner's x is the amount really applied.
  const auto at_limit = inset_preview_outlines(grid, test::all_face_ids(grid), 0.475f, false);
  ASSERT_EQ(beyond.size(), 1u);
  EXPECT_EQ(beyond, at_limit);
  EXPECT_EQ(beyond[0].outer.size(), 4u);
  EXPECT_EQ(beyond[0].outer[0], (Vector3{0, 0, 0}));
  EXPECT_NEAR(beyond[0].inner[0].x, 0.475f, 1e-6f);
}

TEST(InsetPreviewOutlines, RegionFlagJoinsNeighboursOnlyForTwoOrMoreIds) {
  const Mesh grid = test::grid_mesh(2, 1);
  const auto joined = inset_preview_outlines(grid, test::all_face_ids(grid), 0.2f, true);
  ASSERT_EQ(joined.size(), 1u);
  // Two quads have 8 corners, 2 of them shared, so the joined ring runs through 6 points.
  EXPECT_EQ(joined[0].outer.size(), 6u);
  EXPECT_EQ(joined[0].inner.size(), 6u);
  EXPECT_EQ(inset_preview_outlines(grid, test::all_face_ids(grid), 0.2f, false).size(), 2u);
  // With one id the region flag changes nothing: the outer ring is that face's corners in their
  // stored order.
  const auto single = inset_preview_outlines(grid, test::face_ids_at(grid, {1}), 0.2f, true);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].outer, test::corner_positions(grid, grid.faces[1]));
}

TEST(InsetPreviewOutlines, FaceWithoutLimitIsLeftOut) {
  // The triangle's corners 1, 4 and 5 lie on one line (x = 1, 2, 3), so it has no area to inset;
  // the quad's outline must still come back.
  const Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}},
                                             {{0, 1, 2, 3}, {1, 4, 5}});
  const auto outlines = inset_preview_outlines(mesh, test::all_face_ids(mesh), 0.2f, false);
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_EQ(outlines[0].outer.size(), 4u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
