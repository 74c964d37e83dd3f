/*
 * Checks the material atlas on its own, without a document or a stroke: addressing, disc and
 * segment painting, baking from face grids, remapping, clearing and reindexing. An atlas holds
 * 16-bit indices into its own list of material ids, so most checks look at both the texels and
 * that list. Small atlases and hand-made quad maps keep the expected texels countable, and
 * functions that report a change are also called where nothing should change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

MaterialAtlas atlas_of(std::uint32_t side) { return new_material_atlas(side, side); }

// Reads the raw index in row-major order, with row 0 at the top. There is no bounds check, so row
// and column must lie inside the atlas.
std::uint16_t texel(const MaterialAtlas& atlas, std::uint32_t row, std::uint32_t column) {
  return atlas.texels[static_cast<std::size_t>(row) * atlas.width + column];
}

TEST(MaterialAtlas, NewAtlasClampsItsSides) {
  // A side of 0 is raised to 1 and 10000 is cut to 8192, which leaves 1 x 8192 texels.
  const MaterialAtlas atlas = new_material_atlas(0, 10000);
  EXPECT_EQ(atlas.width, 1u);
  EXPECT_EQ(atlas.height, 8192u);
  EXPECT_EQ(atlas.texels.size(), 8192u);
  EXPECT_EQ(test::count_texels(atlas, kNoAtlasMaterial), 8192u);
  EXPECT_TRUE(atlas.material_ids.empty());
}

TEST(MaterialAtlas, SamplingAddressesRowsDownwardsFromTheTop) {
  MaterialAtlas atlas = atlas_of(4);
  atlas.material_ids = {id_of(1), id_of(2)};
  // In a 4 x 4 atlas, index 3 is row 0, column 3 and index 12 is row 3, column 0. Sampling (1, 1)
  // must find the first, so u = 1 falls in the last column instead of one past it, and v = 1 is
  // the top row.
  atlas.texels[3] = 0;   // row 0, last column
  atlas.texels[12] = 1;  // bottom row, column 0
  EXPECT_EQ(sample_atlas_material_id(atlas, 1, 1), id_of(1));
  EXPECT_EQ(sample_atlas_material_id(atlas, 0, 0), id_of(2));
  EXPECT_FALSE(sample_atlas_material_id(atlas, 1.5f, 0.5f));
  EXPECT_FALSE(sample_atlas_material_id(atlas, kNaN, 0.5f));
  atlas.texels[0] = 7;  // past the id list
  EXPECT_FALSE(sample_atlas_material_id(atlas, 0, 1));
}

TEST(MaterialAtlas, SmallRadiiWriteTheCentreAndItsEdgeNeighbours) {
  MaterialAtlas atlas = atlas_of(1024);
  // The centre is 0.5 * 1024 = 512 in both directions. A radius of 0.4 reaches no neighbouring
  // texel, yet the centre is still written.
  EXPECT_TRUE(paint_atlas_texels(atlas, 3, 0.5f, 0.5f, 0.4f));
  EXPECT_EQ(test::count_texels(atlas, 3), 1u);
  EXPECT_EQ(texel(atlas, 512, 512), 3);

  MaterialAtlas plus = atlas_of(1024);
  EXPECT_TRUE(paint_atlas_texels(plus, 3, 0.5f, 0.5f, 1.0f));
  EXPECT_EQ(test::count_texels(plus, 3), 5u);
  // At radius 1 the four edge neighbours are exactly one texel away and count as inside. The
  // diagonal ones are about 1.41 away and stay empty, which gives 5 texels.
  for (auto [row, column] : {std::pair{511, 512}, {513, 512}, {512, 511}, {512, 513}}) {
    EXPECT_EQ(texel(plus, row, column), 3) << row << "," << column;
  }
  EXPECT_EQ(texel(plus, 511, 511), kNoAtlasMaterial);
  EXPECT_FALSE(paint_atlas_texels(plus, 3, 0.5f, 0.5f, 1.0f)) << "nothing new the second time";
}

TEST(MaterialAtlas, ShortTexelListIsNeverWrittenPast) {
  // As read from a damaged file: 8 x 8 declared, 10 texels stored.
  MaterialAtlas atlas = atlas_of(8);
  // The ten texels are row 0 and the first two of row 1, while the declared size still says 64.
  // Painting must respect the stored length as well as width and height.
  atlas.texels.resize(10);
  const Uuid red = id_of(1);
  EXPECT_TRUE(paint_atlas_disc(atlas, red, 0.1f, 0.95f, 20.0f));
  EXPECT_EQ(atlas.texels.size(), 10u);
  EXPECT_EQ(test::count_texels(atlas, 0), 10u);
  // v = 0.1 lands in row 7 and u = 0.5 in column 4, so the texel would be number 7 * 8 + 4 = 60,
  // far past the ten stored.
  EXPECT_FALSE(paint_atlas_disc(atlas, red, 0.5f, 0.1f, 0.0f)) << "a texel past the list is not painted";
  EXPECT_FALSE(sample_atlas_material_id(atlas, 0.5f, 0.1f));

  const Mesh quad = test::unit_quad();
  const UvMap map = test::quad_map(quad, 0, 0, 1, 1);
  EXPECT_TRUE(clear_atlas_under_faces(atlas, quad, map, {quad.faces[0].id}));
  EXPECT_EQ(test::count_texels(atlas, kNoAtlasMaterial), 10u);
  const MaterialAtlas remapped = remap_material_atlas(atlas, quad, map, map);
  // Remapping builds its result at the declared 8 x 8 size, so the output is complete even though
  // its source was short.
  EXPECT_EQ(remapped.texels.size(), 64u);
}

TEST(MaterialAtlas, FiftyTwoStepSegmentPaintsFiftyThreeDiscs) {
  const Uuid red = id_of(1);
  MaterialAtlas atlas = atlas_of(1024);
  const Vector2 start{0.1f, 0.5f};
  const Vector2 end{0.2f, 0.5f};
  // The segment is 0.1 * 1024 = 102.4 texels long. Steps of two texels, half the radius, would
  // need 51.2, which rounds up to 52.
  EXPECT_EQ(atlas_segment_steps(atlas, start, end, 4.0f), 52u);
  EXPECT_TRUE(paint_atlas_segment(atlas, red, start, end, 4.0f));

  const auto discs = [&](std::uint32_t steps) {
    MaterialAtlas expected = atlas_of(1024);
    // The loop includes both ends, so 52 steps paint 53 discs. The comparison with 51 steps below
    // shows that one step more or less is visible in the texels.
    for (std::uint32_t i = 0; i <= steps; ++i) {
      const float t = static_cast<float>(i);
      const float u = start.x + (end.x - start.x) * t / static_cast<float>(steps);
      paint_atlas_disc(expected, red, u, 0.5f, 4.0f);
    }
    return expected;
  };
  EXPECT_EQ(atlas, discs(52));
  EXPECT_NE(atlas, discs(51));
  EXPECT_EQ(atlas.material_ids, std::vector<Uuid>{red});
}

TEST(MaterialAtlas, RejectsOffSquareAndNonFiniteInput) {
  MaterialAtlas atlas = atlas_of(16);
  // The copy holds the id list too, so a rejected call may not leave its material behind there
  // either.
  const MaterialAtlas before = atlas;
  EXPECT_FALSE(paint_atlas_disc(atlas, id_of(1), 1.01f, 0.5f, 2));
  EXPECT_FALSE(paint_atlas_disc(atlas, id_of(1), 0.5f, 0.5f, kNaN));
  // The start lies inside the square and only the end is below it. The whole segment is refused,
  // not painted up to the border.
  EXPECT_FALSE(paint_atlas_segment(atlas, id_of(1), {0.5f, 0.5f}, {0.5f, -0.1f}, 2));
  EXPECT_EQ(atlas, before);
}

TEST(MaterialAtlas, FullMaterialListPaintsNothingNew) {
  MaterialAtlas atlas = atlas_of(4);
  atlas.material_ids.resize(0xFFFF);
  // The ids begin at id_of(10), so id_of(1) and id_of(5), used below, are not in the list. The
  // 0xFFFF entries take indices 0 to 0xFFFE and leave none for a new material.
  for (std::size_t i = 0; i < atlas.material_ids.size(); ++i) atlas.material_ids[i] = id_of(i + 10);
  EXPECT_FALSE(paint_atlas_disc(atlas, id_of(1), 0.5f, 0.5f, 1));
  EXPECT_EQ(atlas.material_ids.size(), 0xFFFFu);
  EXPECT_TRUE(paint_atlas_disc(atlas, id_of(10 + 0xFFFE), 0.5f, 0.5f, 1)) << "0xFFFE is the last index";
  // A list longer than any index (read from a file): its tail never paints.
  atlas.material_ids.push_back(id_of(5));
  // id_of(5) is in the list now, but at index 0xFFFF, so being found there is not enough to paint
  // with it.
  EXPECT_FALSE(paint_atlas_disc(atlas, id_of(5), 0.1f, 0.1f, 1));
}

TEST(MaterialAtlas, BakeNeedsPaintAndEnsureThenLaysOutAnEmptyAtlas) {
  const ScopedSeededIds ids(7);
  Mesh box = test::centred_box();
  // The grid exists but its four cells are empty. Having a grid does not count as having paint, so
  // the bake below must refuse and leave no atlas.
  box.faces[0].paint_grid = StoredGrid{2, 2, 2, std::vector<std::optional<Uuid>>(4)};
  UvWorkspace workspace = new_uv_workspace(box);
  EXPECT_FALSE(bake_material_atlas(workspace, box, 64, 4));
  EXPECT_FALSE(workspace.material_atlas);

  EXPECT_TRUE(ensure_material_atlas(workspace, box, 64, 4)) << "the map had no layout";
  ASSERT_TRUE(workspace.material_atlas);
  EXPECT_EQ(workspace.material_atlas->width, 64u);
  EXPECT_EQ(test::count_texels(*workspace.material_atlas, kNoAtlasMaterial), 64u * 64u);
  const UvMap& map = *active_uv_map(workspace);
  EXPECT_EQ(map.seam_edges.size(), 12u) << "every face edge is a seam";

  const UvWorkspace laid_out = workspace;
  // The different side and margin must have no effect, because the atlas already exists. It stays
  // 64 wide.
  EXPECT_FALSE(ensure_material_atlas(workspace, box, 2048, 1));
  EXPECT_EQ(workspace, laid_out) << "an existing atlas is only synchronised";

  UvWorkspace tiny = new_uv_workspace(box);
  ensure_material_atlas(tiny, box, 0, 4);
  EXPECT_EQ(tiny.material_atlas->width, 1u);
}

TEST(MaterialAtlas, BakeCarriesGridCellsIntoTheirUvPlaces) {
  const ScopedSeededIds ids(8);
  const Uuid red = id_of(1);
  const Uuid blue = id_of(2);
  Mesh box = test::centred_box();
  // Columns run along the face's min-u..max-u in the laid-out map.
  box.faces[1].paint_grid = StoredGrid{2, 2, 1, {red, blue}};
  UvWorkspace workspace = new_uv_workspace(box);
  ASSERT_TRUE(bake_material_atlas(workspace, box, 256, 4));
  const MaterialAtlas& atlas = *workspace.material_atlas;
  const auto corners = face_uv_coordinates(*active_uv_map(workspace), box.faces[1]);
  // The limits start the wrong way round so that the first corner replaces them. This works
  // because the laid-out coordinates lie between 0 and 1.
  float min_u = 1, max_u = 0, min_v = 1, max_v = 0;
  for (const Vector2& c : corners) {
    min_u = std::min(min_u, c.x), max_u = std::max(max_u, c.x);
    min_v = std::min(min_v, c.y), max_v = std::max(max_v, c.y);
  }
  const float mid_v = (min_v + max_v) / 2;
  // The grid has two columns and one row, so a quarter and three quarters of the width are the
  // middles of the red and the blue cell.
  EXPECT_EQ(sample_atlas_material_id(atlas, min_u + (max_u - min_u) * 0.25f, mid_v), red);
  EXPECT_EQ(sample_atlas_material_id(atlas, min_u + (max_u - min_u) * 0.75f, mid_v), blue);
  EXPECT_EQ(atlas.material_ids, (std::vector<Uuid>{red, blue}));
  // Faces without grids stay unpainted.
  const auto other = face_uv_coordinates(*active_uv_map(workspace), box.faces[2]);
  // The midpoint between opposite corners 0 and 2 is the middle of the face's rectangle.
  const Vector2 centre{(other[0].x + other[2].x) / 2, (other[0].y + other[2].y) / 2};
  EXPECT_FALSE(sample_atlas_material_id(atlas, centre.x, centre.y));
}

TEST(MaterialAtlas, RemapFollowsTheFacesToTheirNewPlaces) {
  const ScopedSeededIds ids(9);
  const Mesh quad = test::unit_quad();
  const UvMap left = test::quad_map(quad, 0, 0, 0.5f, 1);
  MaterialAtlas atlas = atlas_of(64);
  EXPECT_TRUE(paint_atlas_disc(atlas, id_of(5), 0.1f, 0.5f, 3));  // inside the face
  EXPECT_TRUE(paint_atlas_disc(atlas, id_of(6), 0.9f, 0.5f, 3));  // under no face
  const std::size_t inside = test::count_texels(atlas, 0);

  // Source and target map are the same, so paint under the face stays put. The disc at u = 0.9
  // belongs to no face and is lost, and its id goes with it.
  const MaterialAtlas same = remap_material_atlas(atlas, quad, left, left);
  EXPECT_EQ(test::count_texels(same, 0), inside);
  EXPECT_EQ(same.material_ids, std::vector<Uuid>{id_of(5)}) << "unused ids are dropped";

  // Moved to the right half: the paint moves by half the square.
  const UvMap right = test::quad_map(quad, 0.5f, 0, 1, 1);
  const MaterialAtlas moved = remap_material_atlas(atlas, quad, left, right);
  EXPECT_EQ(sample_atlas_material_id(moved, 0.6f, 0.5f), id_of(5));
  EXPECT_FALSE(sample_atlas_material_id(moved, 0.1f, 0.5f));
}

TEST(MaterialAtlas, ClearingUnderFacesClipsToTheSquare) {
  const Mesh quad = test::unit_quad();
  MaterialAtlas atlas = atlas_of(32);
  atlas.material_ids = {id_of(1)};
  std::fill(atlas.texels.begin(), atlas.texels.end(), 0);
  const std::set<Uuid> face{quad.faces[0].id};

  // The face spans u from -1 to 0.5 and v from -0.5 to 2. Cut to the square, that leaves 16 of 32
  // columns over the full 32 rows.
  EXPECT_TRUE(clear_atlas_under_faces(atlas, quad, test::quad_map(quad, -1, -0.5f, 0.5f, 2), face));
  EXPECT_EQ(test::count_texels(atlas, kNoAtlasMaterial), 32u * 16u) << "the left half only";
  EXPECT_FALSE(sample_atlas_material_id(atlas, 0.2f, 0.9f));
  EXPECT_EQ(sample_atlas_material_id(atlas, 0.8f, 0.9f), id_of(1));
  // This covers the half that is already empty, so the call reports no change.
  EXPECT_FALSE(clear_atlas_under_faces(atlas, quad, test::quad_map(quad, 0, 0, 0.5f, 1), face));

  UvMap flat = test::quad_map(quad, 0, 0, 1, 1);
  // The four corners lie on the diagonal u = v, so the face has no area and nothing under it can
  // be cleared.
  flat.face_coordinates[quad.faces[0].id] = {{0, 0}, {0.5f, 0.5f}, {1, 1}, {0.25f, 0.25f}};
  EXPECT_FALSE(clear_atlas_under_faces(atlas, quad, flat, face)) << "degenerate in UV";
}

TEST(MaterialAtlas, ReindexingDropsUnmappedPaintAndMergesShared) {
  MaterialAtlas atlas = atlas_of(2);
  atlas.material_ids = {id_of(1), id_of(2), id_of(3)};
  // Index 9 is past the three ids, so this texel names no material even before the reindexing.
  atlas.texels = {0, 1, 2, 9};
  MaterialAtlas emptied = atlas;
  reindex_atlas_materials(emptied, {});
  EXPECT_TRUE(emptied.material_ids.empty());
  EXPECT_EQ(test::count_texels(emptied, kNoAtlasMaterial), 4u);

  // Materials 1 and 2 both become 7, so indices 0 and 1 merge into 0. Material 3 has no entry in
  // the mapping and index 9 has no id, so both of those texels end up unpainted.
  reindex_atlas_materials(atlas, {{id_of(1), id_of(7)}, {id_of(2), id_of(7)}});
  EXPECT_EQ(atlas.material_ids, std::vector<Uuid>{id_of(7)});
  EXPECT_EQ(atlas.texels, (std::vector<std::uint16_t>{0, 0, kNoAtlasMaterial, kNoAtlasMaterial}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
