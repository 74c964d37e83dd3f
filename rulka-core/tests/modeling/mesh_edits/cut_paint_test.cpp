/*
 * Checks how a face made by a cut gets its paint: a new grid is laid over the face, and its cells
 * are looked up in the source face's grid through the corner UVs. The tests cover the lookup, the
 * size of the new grid, and the inputs for which no grid is returned.
 */
#include "rulka/core/modeling/cut_appearance.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

const Uuid kPaint = test::id_of(42);

// Four columns and rows, only cell 0 (u and v below 0.25) painted.
StoredGrid corner_painted() {
  StoredGrid grid{4, 4, 4, std::vector<std::optional<Uuid>>(16)};
  grid.cells[0] = kPaint;
  return grid;
}

const std::vector<Vector3> kUnitSquare{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST(CutPaint, CellsComeFromTheSourceThroughTheUvs) {
  // The whole square maps to u and v from 0 to 0.25, which is cell 0 of the source, so the new
  // cells are all painted. The second UV set starts at 0.5, where nothing is painted, and a grid
  // without paint is returned as no grid.
  const std::vector<Vector2> inside{{0, 0}, {0.25f, 0}, {0.25f, 0.25f}, {0, 0.25f}};
  const auto grid = resample_cut_face_paint(corner_painted(), kUnitSquare, inside);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->subdivisions, 4u);
  EXPECT_EQ(grid->columns, 4u);
  EXPECT_EQ(grid->rows, 4u);
  for (const auto& cell : grid->cells) EXPECT_EQ(cell, kPaint);
  const std::vector<Vector2> elsewhere{{0.5f, 0.5f}, {1, 0.5f}, {1, 1}, {0.5f, 1}};
  EXPECT_FALSE(resample_cut_face_paint(corner_painted(), kUnitSquare, elsewhere));
}

TEST(CutPaint, LongerSideGetsTheDensity) {
  const std::vector<Vector3> wide{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  // The four corners share one UV inside the painted cell, so the result depends on the grid's
  // size and not on where a cell samples.
  const std::vector<Vector2> uvs(4, Vector2{0.1f, 0.1f});
  const auto grid = resample_cut_face_paint(corner_painted(), wide, uvs);
  ASSERT_TRUE(grid);
  // A horizontal face: columns run along world X.
  EXPECT_EQ(grid->columns, 4u);
  // The side of length 2 gets 4 cells of 0.5 each, so the side of length 1 gets 2.
  EXPECT_EQ(grid->rows, 2u);
  StoredGrid zero = corner_painted();
  // A density of zero still gives one cell, but the stored value stays 0.
  zero.subdivisions = 0;
  const auto one = resample_cut_face_paint(zero, wide, uvs);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->columns, 1u);
  EXPECT_EQ(one->rows, 1u);
  EXPECT_EQ(one->subdivisions, 0u);
}

TEST(CutPaint, NothingToResample) {
  const std::vector<Vector2> uvs(4, Vector2{0.1f, 0.1f});
  EXPECT_FALSE(resample_cut_face_paint(std::nullopt, kUnitSquare, uvs));
  // Three UVs for four corners cannot be paired up.
  EXPECT_FALSE(resample_cut_face_paint(corner_painted(), kUnitSquare, std::vector<Vector2>(3)));
  // Points on one line span no area to lay a grid on.
  const std::vector<Vector3> line{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_FALSE(resample_cut_face_paint(corner_painted(), line, std::vector<Vector2>(3)));
  // Non-finite UVs never index the source.
  const std::vector<Vector2> broken(4, Vector2{std::numeric_limits<float>::quiet_NaN(), 0});
  EXPECT_FALSE(resample_cut_face_paint(corner_painted(), kUnitSquare, broken));
}

TEST(CutPaint, StoredDensityCannotAskForAHugeGrid) {
  StoredGrid huge = corner_painted();
  // Squared, this is 2^80, which wraps to 0 in 64 bits, so a limit tested on the product alone
  // would let it through.
  huge.subdivisions = 1ull << 40;
  const std::vector<Vector2> uvs(4, Vector2{0.1f, 0.1f});
  EXPECT_FALSE(resample_cut_face_paint(huge, kUnitSquare, uvs));
  huge.subdivisions = 5000;  // 25 million cells
  EXPECT_FALSE(resample_cut_face_paint(huge, kUnitSquare, uvs));
  // Source rows and columns that do not match its cell list are read safely.
  StoredGrid lying = corner_painted();
  lying.columns = std::numeric_limits<std::uint64_t>::max();
  lying.rows = 3;
  EXPECT_NO_FATAL_FAILURE((void)resample_cut_face_paint(lying, kUnitSquare, uvs));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
