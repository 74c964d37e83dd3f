/*
 * Checks how materials, paint grids and material atlases are baked into the texture images that
 * exports embed, and which UVs the faces get. The bake chooses between two layouts: UV-map tiles
 * when the faces have usable unwrapped coordinates, packed cells with gutters otherwise. When the
 * cells do not fit, they shrink, and finally faces fall back to single-colour swatches. Texel rows
 * count down from the top while v counts up, which is why expected values contain 1 - row /
 * height. The last test compares baking in bands with the full bake.
 */
#include "rulka/format/export/texture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "export/texture_bake.hpp"
#include "export_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/format/export/geometry.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using testing::decode_png;
using testing::material_with;
using testing::model_with;
using testing::object_with;
using testing::unit_cube_mesh;

// Images are row by row from the top, four bytes a texel: in a texture 64 wide, texel (3, 1)
// starts at byte (64 + 3) * 4 = 268. The coordinates must lie inside the texture, as nothing here
// checks them.
std::array<std::uint8_t, 4> texel(const std::vector<std::uint8_t>& image, const PaintTexture& t, std::size_t x,
                                  std::size_t y) {
  const std::size_t at = (y * t.width + x) * 4;
  return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

// A cube whose six faces own separate squares of UV space (a 3 x 2 grid).
Mesh cube_with_unwrapped_uvs() {
  Mesh mesh = unit_cube_mesh();
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    // Face 4 falls in column 1, row 1, so it starts at about (0.353, 0.52). A square is 0.25 by
    // 0.4 inside a grid field of 1/3 by 1/2, which leaves a gap between neighbours and keeps the
    // coordinates within 0 to 1.
    const float u0 = static_cast<float>(i % 3) / 3.0f + 0.02f, v0 = static_cast<float>(i / 3) / 2.0f + 0.02f;
    mesh.faces[i].uvs = {{u0, v0}, {u0 + 0.25f, v0}, {u0 + 0.25f, v0 + 0.4f}, {u0, v0 + 0.4f}};
  }
  return mesh;
}

TEST(PaintTextureBake, NoVisibleObjectsGiveOneBlankTexel) {
  ScopedSeededIds ids(1);
  SceneObject hidden = object_with("Hidden", unit_cube_mesh());
  hidden.is_visible = false;
  const auto texture = bake_paint_texture(model_with({hidden}));
  ASSERT_TRUE(texture.has_value());
  // A scene with nothing to paint still gives a valid texture instead of an error. Its single
  // texel shows the blank values: white for the first two images, opaque black for emission.
  EXPECT_EQ(texture->width, 1u);
  EXPECT_EQ(texture->height, 1u);
  EXPECT_EQ(texture->base_color, (std::vector<std::uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(texture->metallic_roughness, (std::vector<std::uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(texture->emission, (std::vector<std::uint8_t>{0, 0, 0, 255}));
  EXPECT_TRUE(texture->face_uvs.empty());
  EXPECT_FALSE(texture->has_emission);
}

TEST(PaintTextureBake, DefaultUvBoxTakesTheCellLayout) {
  ScopedSeededIds ids(2);
  const SceneObject box = object_with("Box", unit_cube_mesh());
  const auto texture = bake_paint_texture(model_with({box}));
  ASSERT_TRUE(texture.has_value());
  // Six 20 x 20 cells, three to a shelf: extents 60 x 40 -> 64 x 64.
  EXPECT_EQ(texture->width, 64u);
  EXPECT_EQ(texture->height, 64u);
  // The face's corners sit inside a gutter of 2 texels around a 16-texel interior: 2 / 64 =
  // 0.03125 and 18 / 64 = 0.28125, with v taken as 1 minus these. Such fractions of 64 are exact
  // in a float, so plain equality works.
  const std::vector<Vector2> expected_first{
      {0.03125f, 0.96875f}, {0.28125f, 0.96875f}, {0.28125f, 0.71875f}, {0.03125f, 0.71875f}};
  const auto first = texture->face_uvs.find(box.mesh.faces[0].id);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::vector<Vector2>(first->begin(), first->end()), expected_first);
  // The fourth cell opens the second shelf at (0, 20).
  const auto fourth = texture->face_uvs.find(box.mesh.faces[3].id);
  ASSERT_TRUE(fourth.has_value());
  // Two gutter texels on from the cell's corner give texel (2, 22).
  EXPECT_EQ((*fourth)[0], (Vector2{2.0f / 64.0f, 1.0f - 22.0f / 64.0f}));
  EXPECT_EQ(texture->face_uvs.size(), 6u);
  // Without materials every painted texel is the built-in grey.
  EXPECT_EQ(texel(texture->base_color, *texture, 0, 0), (std::array<std::uint8_t, 4>{184, 194, 207, 255}));
  // Texel (59, 39) is the last one of the 60 x 40 painted area. Its green byte is 0.65 * 255 =
  // 165.75, rounded to 166.
  EXPECT_EQ(texel(texture->metallic_roughness, *texture, 59, 39), (std::array<std::uint8_t, 4>{255, 166, 0, 255}));
  // Outside every cell the texture keeps its blank values.
  EXPECT_EQ(texel(texture->base_color, *texture, 63, 63), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST(PaintTextureBake, UnwrappedBoxTakesTheUvMapLayout) {
  ScopedSeededIds ids(3);
  const Material red = material_with({1, 0, 0, 1});
  Mesh mesh = cube_with_unwrapped_uvs();
  for (Face& face : mesh.faces) face.material_id = red.id;
  const SceneObject box = object_with("Box", mesh);
  const auto texture = bake_paint_texture(model_with({box}, {red}));
  ASSERT_TRUE(texture.has_value());
  // 6 cells of 256 texels: ceil(sqrt(1536)) = 40 -> 64.
  EXPECT_EQ(texture->width, 64u);
  EXPECT_EQ(texture->height, 64u);
  const auto first = texture->face_uvs.find(box.mesh.faces[0].id);
  ASSERT_TRUE(first.has_value());
  // A single object's tile fills the texture, so its UVs come through unchanged, without the
  // gutter of the cell layout.
  EXPECT_EQ((*first)[0], (Vector2{0.02f, 0.02f}));
  // A texel inside face 0's square is red; one in no face stays white.
  EXPECT_EQ(texel(texture->base_color, *texture, 5, 60), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  // The centre of this texel is near (0.992, 0.992), beyond the last square, which ends near u =
  // 0.937 and v = 0.92.
  EXPECT_EQ(texel(texture->base_color, *texture, 63, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));

  // Two objects share the texture in two tiles, three in a 2 x 2 grid.
  SceneObject second = object_with("Second", cube_with_unwrapped_uvs());
  SceneObject third = object_with("Third", cube_with_unwrapped_uvs());
  const auto two = bake_paint_texture(model_with({box, second}, {red}));
  ASSERT_TRUE(two.has_value());
  // Tiles keep their side of 64 and are set in a grid, so the third object adds a second row and
  // leaves one tile empty.
  EXPECT_EQ(two->width, 128u);
  EXPECT_EQ(two->height, 64u);
  const auto three = bake_paint_texture(model_with({box, second, third}, {red}));
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->width, 128u);
  EXPECT_EQ(three->height, 128u);
}

// The UV-map layout paints a texel exactly when its centre lies inside a
// face by polygon_contains_point: random faces, convex and not, some
// corners on texel centres and rows, each alone in a square of UV space.
TEST(PaintTextureBake, UvMapTexelsFollowTheInsideRule) {
  ScopedSeededIds ids(12);
  // A fixed seed makes a failing texel reproducible.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const Material colours[] = {material_with({1, 0, 0, 1}), material_with({0, 1, 0, 1}), material_with({0, 0, 1, 1})};
  constexpr int kCells = 8;  // 64 faces: a tile of 128 texels
  constexpr float kTile = 128;
  std::vector<Vector3> positions;
  std::vector<std::vector<int>> faces;
  std::vector<std::vector<Vector2>> uvs;
  for (int cell = 0; cell < kCells * kCells; ++cell) {
    const float u0 = static_cast<float>(cell % kCells) / kCells, v0 = static_cast<float>(cell / kCells) / kCells;
    // Faces have 3 to 7 corners, depending on the cell number.
    const int n = 3 + cell % 5;
    std::vector<int> face;
    std::vector<Vector2> points;
    for (int k = 0; k < n; ++k) {
      // The jitter is at most 0.3 of a step, so corners keep their order around the centre and the
      // outline does not cross itself. Uneven radii are what make some faces concave.
      const float angle = 6.2831853f * (static_cast<float>(k) + 0.3f * unit(random)) / static_cast<float>(n);
      // The radius stays below 0.45 of a cell. A cell is 16 texels wide here, so at least 0.8
      // texel remains to its border, more than the half texel that the snapping below can move a
      // corner.
      const float radius = (0.15f + 0.3f * unit(random)) / kCells;
      Vector2 p{u0 + 0.5f / kCells + radius * std::cos(angle), v0 + 0.5f / kCells + radius * std::sin(angle)};
      // Every third corner on a texel centre's column or row.
      if (k % 3 == 0) p.x = (std::floor(p.x * kTile) + 0.5f) / kTile;
      // Rows count from the top, so v is flipped before snapping and flipped back after. For v =
      // 0.3, 0.7 * 128 = 89.6 snaps to 89.5, which gives v = 0.30078.
      if (k % 3 == 1) p.y = 1.0f - (std::floor((1.0f - p.y) * kTile) + 0.5f) / kTile;
      face.push_back(static_cast<int>(positions.size()));
      positions.push_back({p.x, p.y, 0});
      points.push_back(p);
    }
    faces.push_back(face);
    uvs.push_back(points);
  }
  Mesh mesh = testing::polygon_mesh(positions, faces);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    mesh.faces[f].uvs = uvs[f];
    mesh.faces[f].material_id = colours[f % 3].id;
  }
  const ProjectModel model = model_with({object_with("Faces", mesh)}, {colours[0], colours[1], colours[2]});
  const auto texture = bake_paint_texture(model);
  ASSERT_TRUE(texture.has_value());
  // The expected centres below are computed for 128 texels a side, so any other size would make
  // the comparison meaningless.
  ASSERT_EQ(texture->width, 128u);
  std::size_t painted = 0;
  for (std::size_t r = 0; r < 128; ++r) {
    for (std::size_t c = 0; c < 128; ++c) {
      const Vector2 centre{(static_cast<float>(c) + 0.5f) / kTile, 1.0f - (static_cast<float>(r) + 0.5f) / kTile};
      std::array<std::uint8_t, 4> expected{255, 255, 255, 255};
      for (std::size_t f = 0; f < uvs.size(); ++f) {
        if (!polygon_contains_point(uvs[f], centre)) continue;
        const ColorRgba k = colours[f % 3].color;
        // The three colours have channels of exactly 0 or 1, so the cast loses nothing and needs
        // no rounding.
        expected = {static_cast<std::uint8_t>(k.r * 255), static_cast<std::uint8_t>(k.g * 255),
                    static_cast<std::uint8_t>(k.b * 255), 255};
        ++painted;
      }
      // Stops at the first wrong texel rather than reporting up to 16,384 of them.
      ASSERT_EQ(texel(texture->base_color, *texture, c, r), expected) << "texel " << c << ", " << r;
    }
  }
  // Guards against a vacuous pass: if the inside rule found almost no texels, a blank texture
  // would satisfy the loop above.
  EXPECT_GT(painted, 2000u);
}

TEST(PaintTextureBake, ActiveMapEntriesComeFirstThenFaceUvs) {
  ScopedSeededIds ids(8);
  SceneObject box = object_with("Box", cube_with_unwrapped_uvs());
  // A reference into the box, so the entries set below are part of the object that model_with
  // receives.
  UvMap& map = box.uv_workspace.maps.front();
  // Face 0's map entry moves it; face 1's entry is incomplete, so the face's own UVs count.
  map.face_coordinates[box.mesh.faces[0].id] = {{0.95f, 0.1f}, {0.99f, 0.1f}, {0.99f, 0.2f}, {0.95f, 0.2f}};
  map.face_coordinates[box.mesh.faces[1].id] = {{0.1f, 0.1f}};
  const auto texture = bake_paint_texture(model_with({box}));
  ASSERT_TRUE(texture.has_value());
  // One object: its tile is the whole texture, so atlas coordinates are the UVs.
  EXPECT_EQ(texture->width, 64u);
  EXPECT_EQ((*texture->face_uvs.find(box.mesh.faces[0].id))[0], (Vector2{0.95f, 0.1f}));
  // One coordinate cannot serve four corners, so the short entry is passed over as a whole and not
  // mixed with the face's own UVs.
  EXPECT_EQ((*texture->face_uvs.find(box.mesh.faces[1].id))[0], box.mesh.faces[1].uvs[0]);
}

TEST(PaintTextureBake, HiddenFaceOutOfRangeStillForcesTheCellLayout) {
  ScopedSeededIds ids(4);
  Mesh mesh = cube_with_unwrapped_uvs();
  // A u of 1.5 lies outside the 0 to 1 square. The choice of layout takes hidden faces into
  // account, although a hidden face gets no cell of its own.
  mesh.faces[5].uvs[0] = {1.5f, 0.0f};
  SceneObject box = object_with("Box", mesh);
  box.hidden_face_ids.insert(box.mesh.faces[5].id);
  const auto texture = bake_paint_texture(model_with({box}));
  ASSERT_TRUE(texture.has_value());
  // Five 20 x 20 cells (total 2000, side 45, shelf 64): 60 x 40.
  const auto first = texture->face_uvs.find(box.mesh.faces[0].id);
  ASSERT_TRUE(first.has_value());
  // The unwrapped UVs are kept relative to the cell: 0.02 of the 16-texel interior plus the gutter
  // of 2 is 2.32 texels, in both directions.
  EXPECT_EQ((*first)[0], (Vector2{(0.02f * 16.0f + 2.0f) / 64.0f, 1.0f - (0.02f * 16.0f + 2.0f) / 64.0f}));
  EXPECT_FALSE(texture->face_uvs.find(box.mesh.faces[5].id).has_value());
}

TEST(PaintTextureBake, PaintGridCellsCover16TexelsWithRepeatedGutters) {
  ScopedSeededIds ids(5);
  const Material red = material_with({1, 0, 0, 1}), blue = material_with({0, 0, 1, 1});
  Mesh mesh = testing::unit_quad_mesh();
  // Two columns and one row, red on the left and blue on the right.
  mesh.faces[0].paint_grid = StoredGrid{2, 2, 1, {red.id, blue.id}};
  // Without a UV map the bake takes the cell layout.
  SceneObject quad = object_with("Quad", mesh);
  quad.uv_workspace = {};
  const auto texture = bake_paint_texture(model_with({quad}, {red, blue}));
  ASSERT_TRUE(texture.has_value());
  // One 36 x 20 cell.
  EXPECT_EQ(texture->width, 64u);
  // Two columns of 16 texels plus a gutter of 2 on both sides make 36, and one row makes 20; the
  // sides then round up to powers of two.
  EXPECT_EQ(texture->height, 32u);
  const std::array<std::uint8_t, 4> r{255, 0, 0, 255}, b{0, 0, 255, 255};
  for (std::size_t x = 0; x < 36; ++x) {
    // Red runs through texel 17, as 2 + 16 = 18. The gutter texels 0, 1, 34 and 35 repeat the
    // colour of the paint cell beside them.
    EXPECT_EQ(texel(texture->base_color, *texture, x, 10), x < 18 ? r : b) << x;
  }
  // A grid of 0 columns is sized as one and never sampled.
  Mesh empty_grid = testing::unit_quad_mesh();
  empty_grid.faces[0].paint_grid = StoredGrid{1, 0, 3, {}};
  empty_grid.faces[0].material_id = blue.id;
  SceneObject empty_quad = object_with("Quad", empty_grid);
  empty_quad.uv_workspace = {};
  const auto sized = bake_paint_texture(model_with({empty_quad}, {red, blue}));
  ASSERT_TRUE(sized.has_value());
  // Counted as one column, the cell is 16 + 4 = 20 wide and 3 * 16 + 4 = 52 high, which rounds up
  // to 32 x 64.
  EXPECT_EQ(sized->width, 32u);
  EXPECT_EQ(sized->height, 64u);
  // With no paint cells to sample, the texel takes the face's own material.
  EXPECT_EQ(texel(sized->base_color, *sized, 5, 30), b);
}

TEST(PaintTextureBake, MaterialAtlasPaintsTheUvMapLayout) {
  ScopedSeededIds ids(6);
  const Material red = material_with({1, 0, 0, 1}), green = material_with({0, 1, 0, 1});
  Mesh mesh = testing::unit_quad_mesh();
  mesh.faces[0].material_id = green.id;
  SceneObject quad = object_with("Quad", mesh);
  MaterialAtlas atlas = new_material_atlas(2, 2);
  atlas.material_ids = {red.id};
  // Entries index material_ids, and kNoAtlasMaterial leaves the texel to the face's own material.
  // The 2 x 2 atlas spreads over the 32 texels in blocks of 16, so (3, 3) reads the red entry and
  // (28, 28) falls through to green.
  atlas.texels = {0, kNoAtlasMaterial, kNoAtlasMaterial, kNoAtlasMaterial};  // top-left texel red
  quad.uv_workspace.material_atlas = atlas;
  const auto texture = bake_paint_texture(model_with({quad}, {red, green}));
  ASSERT_TRUE(texture.has_value());
  EXPECT_EQ(texture->width, 32u);
  EXPECT_EQ(texel(texture->base_color, *texture, 3, 3), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(texel(texture->base_color, *texture, 28, 28), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
}

TEST(PaintTexel, QuantisesEachChannel) {
  auto texture = new_paint_texture(1, 1);
  ASSERT_TRUE(texture.has_value());
  // Covers the clamping: 1.5 becomes 255, while -0.25 and NaN become 0. Rounding is to nearest, as
  // 0.5 * 255 = 127.5 gives 128.
  Material m = material_with({1.5f, -0.25f, NAN, 0.5f}, 0.65f, NAN);
  write_paint_texel(*texture, 0, 0, m);
  EXPECT_EQ(texture->base_color, (std::vector<std::uint8_t>{255, 0, 0, 128}));
  EXPECT_EQ(texture->metallic_roughness, (std::vector<std::uint8_t>{255, 166, 0, 255}));
  EXPECT_FALSE(texture->has_emission);
  // The emission texel is the colour alone: the strength (3) stays with the
  // material, so the orange keeps its hue.
  write_paint_texel(*texture, 0, 0, material_with({1.0f, 0.6f, 0.2f, 1}, 0.5f, 0.0f, 3.0f));
  EXPECT_EQ(texture->emission, (std::vector<std::uint8_t>{255, 153, 51, 255}));
  EXPECT_TRUE(texture->has_emission);
  // 8192 is the largest side accepted. A side of zero is not an error and gives empty images.
  EXPECT_FALSE(new_paint_texture(8193, 1).has_value());
  EXPECT_EQ(new_paint_texture(8192, 0)->base_color.size(), 0u);
}

TEST(PaintTexel, PngHoldsTheTexelsAsWritten) {
  auto texture = new_paint_texture(2, 1);
  ASSERT_TRUE(texture.has_value());
  // The second texel has alpha 0 yet keeps its colour, and the first is half transparent.
  // Multiplying colour by alpha on the way to the PNG would change both.
  texture->base_color = {100, 50, 0, 128, 10, 20, 30, 0};
  const auto png = encode_paint_png(*texture, texture->base_color);
  ASSERT_TRUE(png.has_value());
  const auto decoded = decode_png(*png);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->pixels, texture->base_color);
}

TEST(DominantFaceMaterial, StrictMajorityOfTheWholeGrid) {
  const Uuid a = testing::material_with({}).id, b = testing::material_with({}).id, own = testing::material_with({}).id;
  struct Case {
    const char* name;
    std::optional<StoredGrid> grid;
    std::optional<Uuid> expected;
  };
  // A material must hold more than half of all cells, empty ones included: two of four is not
  // enough even when the other two are blank. If the empties themselves are the majority, or the
  // grid has no cells, the face keeps its own material.
  const Case cases[] = {
      {"no grid", std::nullopt, own},
      {"three of four", StoredGrid{2, 2, 2, {a, a, a, std::nullopt}}, a},
      {"two and two", StoredGrid{2, 2, 2, {a, a, b, b}}, own},
      {"two of four", StoredGrid{2, 2, 2, {a, a, std::nullopt, std::nullopt}}, own},
      {"no cells", StoredGrid{2, 2, 2, {}}, own},
      {"empties win the vote", StoredGrid{2, 2, 2, {std::nullopt, std::nullopt, std::nullopt, a}}, own},
  };
  for (const Case& c : cases) {
    Face face;
    face.material_id = own;
    face.paint_grid = c.grid;
    EXPECT_EQ(dominant_face_material(face), c.expected) << c.name;
  }
}

TEST(TileUvs, GutterAndSquareTiles) {
  const std::vector<Vector2> origin{{0, 0}};
  EXPECT_EQ(tile_uvs_with_gutter(origin, 0, 0, 64, 64, 1024, 1024)[0], (Vector2{2.0f / 1024, 1.0f - 2.0f / 1024}));
  const std::vector<Vector2> nan{{NAN, 2.0f}};
  // NaN counts as 0 and 2.0 is clamped to 1, so the point lands at 2 and 2 + 16 = 18 texels within
  // the 20-texel tile.
  EXPECT_EQ(tile_uvs_with_gutter(nan, 0, 0, 20, 20, 64, 64)[0], (Vector2{2.0f / 64, 1.0f - 18.0f / 64}));
  const std::vector<Vector2> corners{{0, 0}, {1, 1}};
  // This variant has no gutter: the tile at (64, 0) with side 64 spans u from 0.5 to 1, and v from
  // 0.5 to 1 because it occupies the upper half of the texture.
  const auto tiled = tile_uvs(corners, 64, 0, 64, 128, 128);
  EXPECT_EQ(tiled[0], (Vector2{0.5f, 0.5f}));
  EXPECT_EQ(tiled[1], (Vector2{1.0f, 1.0f}));
}

// A paint grid of 520 columns is 8324 texels wide at 16 texels a cell: the
// cells shrink to 8 texels (and still show every paint cell); one of 8200
// columns does not fit even at 1 texel, so the face takes its material's
// colour from a swatch.
TEST(PaintTextureBake, CellsShrinkThenFacesTakeOneColourRatherThanFail) {
  ScopedSeededIds ids(7);
  const Material red = material_with({1, 0, 0, 1}), blue = material_with({0, 0, 1, 1}),
                 green = material_with({0, 1, 0, 1});
  Mesh mesh = testing::unit_quad_mesh();
  mesh.faces[0].material_id = green.id;
  std::vector<std::optional<Uuid>> cells;
  // Neighbouring cells keep switching colour, so a reduced bake that skipped or merged paint cells
  // would be caught.
  for (std::size_t c = 0; c < 520; ++c) cells.push_back(c % 3 == 0 ? blue.id : red.id);
  mesh.faces[0].paint_grid = StoredGrid{1, 520, 1, cells};
  SceneObject quad = object_with("Quad", mesh);
  quad.uv_workspace = {};
  const auto reduced = bake_paint_texture(model_with({quad}, {red, blue, green}));
  ASSERT_TRUE(reduced.has_value());
  EXPECT_EQ(reduced->detail, PaintDetail::reduced);
  // 520 * 8 + 4 = 4164 texels, rounded up to the next power of two.
  EXPECT_EQ(reduced->width, 8192u);
  for (std::size_t c = 0; c < 520; ++c) {
    // Cell c covers texels 2 + 8c to 9 + 8c of the row inside the gutter.
    EXPECT_EQ(texel(reduced->base_color, *reduced, 2 + 8 * c + 4, 5),
              (c % 3 == 0 ? std::array<std::uint8_t, 4>{0, 0, 255, 255} : std::array<std::uint8_t, 4>{255, 0, 0, 255}))
        << c;
  }

  // Keeps the first 520 cells and appends 7680 blue ones, so blue holds 7854 of 8200.
  cells.resize(8200, blue.id);
  quad.mesh.faces[0].paint_grid = StoredGrid{1, 8200, 1, cells};
  const auto coloured = bake_paint_texture(model_with({quad}, {red, blue, green}));
  ASSERT_TRUE(coloured.has_value());
  EXPECT_EQ(coloured->detail, PaintDetail::material_colours);
  EXPECT_LE(coloured->width, 8u);
  // Blue holds more than half the cells: the face's colour.
  const auto uvs = coloured->face_uvs.find(quad.mesh.faces[0].id);
  ASSERT_TRUE(uvs.has_value());
  ASSERT_EQ(uvs->size(), 4u);
  // The corners share one point, so the whole face samples a single colour.
  for (const Vector2 uv : *uvs) EXPECT_EQ(uv, uvs->front());
  const auto x = static_cast<std::size_t>(uvs->front().x * static_cast<float>(coloured->width));
  const auto y = static_cast<std::size_t>((1 - uvs->front().y) * static_cast<float>(coloured->height));
  EXPECT_EQ(texel(coloured->base_color, *coloured, x, y), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));

  // Has to be rejected without wrapping: 2^60 columns at 16 texels would be 2^64, which is 0 in 64
  // bits and would look as if it fitted.
  quad.mesh.faces[0].paint_grid = StoredGrid{1, std::uint64_t{1} << 60, 1, {}};
  const auto absurd = bake_paint_texture(model_with({quad}, {red, blue, green}));
  ASSERT_TRUE(absurd.has_value());
  EXPECT_EQ(absurd->detail, PaintDetail::material_colours);
}

// The model of the report: a 256-segment sphere subdivided once has 173,400
// quads, which at 20 x 20 texels a face would need more than 8192 x 8192.
TEST(PaintTextureBake, ManyFacesWithoutAnUnwrapStillBake) {
  ScopedSeededIds ids(8);
  // At 400 texels a face this comes to 69,360,000, while 8192 x 8192 holds 67,108,864.
  const std::size_t columns = 510, rows = 340;  // 173,400 quads
  // Built directly: the bake reads vertices and faces, no edges or UV map.
  SceneObject sheet;
  sheet.id = new_uuid();
  sheet.name = "Sheet";
  for (std::size_t y = 0; y <= rows; ++y) {
    for (std::size_t x = 0; x <= columns; ++x) {
      sheet.mesh.vertices.push_back({new_uuid(), {static_cast<float>(x), static_cast<float>(y), 0}});
    }
  }
  // Vertices were added row by row with 511 to a row, one more than the quads, so vertex (2, 1) is
  // number 513.
  const auto at = [&](std::size_t x, std::size_t y) { return sheet.mesh.vertices[y * (columns + 1) + x].id; };
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < columns; ++x) {
      Face face;
      face.id = new_uuid();
      face.vertex_ids = {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)};
      face.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      sheet.mesh.faces.push_back(std::move(face));
    }
  }
  // Bakes the base colour alone, which is enough to check the detail level and the coordinates of
  // such a large sheet.
  const auto texture = detail::bake_paint_texture(model_with({sheet}), detail::BakedImages::base_color_only);
  ASSERT_TRUE(texture.has_value());
  EXPECT_EQ(texture->detail, PaintDetail::reduced);
  EXPECT_EQ(texture->face_uvs.size(), columns * rows);
}

// What the writers embed, baked a band of rows at a time, is the full bake
// encoded: the same PNG bytes, coordinates and flags, in every layout and
// however the bands fall.
TEST(PaintTextureBake, BandsGiveTheSamePngsAsTheWholeTexture) {
  ScopedSeededIds ids(11);
  const Material red = material_with({1, 0, 0, 0.5f}), glow = material_with({1.0f, 0.6f, 0.2f, 1}, 0.3f, 0.2f, 3.0f);
  Mesh painted = testing::unit_cube_mesh();
  // Mixes two materials and an empty cell over three columns and two rows, so band edges can fall
  // inside the grid.
  painted.faces[0].paint_grid = StoredGrid{1, 3, 2, {red.id, glow.id, std::nullopt, glow.id, red.id, red.id}};
  painted.faces[1].material_id = glow.id;
  SceneObject cells = object_with("Cells", painted);
  cells.uv_workspace = {};
  SceneObject unwrapped =
      object_with("Unwrapped", testing::polygon_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                                                     {{0, 1, 2, 3}, {1, 4, 5, 2}}));
  unwrapped.mesh.faces[0].uvs = {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}};
  unwrapped.mesh.faces[1].uvs = {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}};
  unwrapped.mesh.faces[1].material_id = red.id;
  // Rebuilt after the UVs above are set, so that the UV map holds the new coordinates.
  unwrapped.uv_workspace = new_uv_workspace(unwrapped.mesh);
  Mesh wide = testing::unit_quad_mesh();
  // Too wide even at one texel a cell, which pushes the third scene into swatches.
  std::vector<std::optional<Uuid>> many(8200, red.id);
  wide.faces[0].paint_grid = StoredGrid{1, 8200, 1, many};
  SceneObject swatches = object_with("Wide", wide);
  swatches.uv_workspace = {};
  const std::pair<const char*, ProjectModel> scenes[] = {
      {"cell layout", model_with({cells}, {red, glow})},
      {"UV-map layout", model_with({unwrapped}, {glow, red})},
      {"material colours", model_with({swatches, cells}, {red, glow})},
  };
  for (const auto& [name, model] : scenes) {
    const auto whole = bake_paint_texture(model);
    ASSERT_TRUE(whole.has_value()) << name;
    const detail::StoredExportScene scene = detail::stored_export_scene(model);
    // Bands of one row are the smallest possible, and 3 does not divide a power-of-two height, so
    // the last band is shorter: 64 rows are 21 bands and one row. A band of 0 must give the same
    // result.
    for (const std::size_t band : {std::size_t{1}, std::size_t{3}, std::size_t{0}}) {
      const auto banded = detail::bake_paint_pngs(model, scene, detail::BakedImages::all, band);
      ASSERT_TRUE(banded.has_value()) << name;
      EXPECT_EQ(banded->width, whole->width) << name;
      EXPECT_EQ(banded->height, whole->height) << name;
      EXPECT_EQ(banded->has_emission, whole->has_emission) << name;
      EXPECT_EQ(banded->detail, whole->detail) << name;
      EXPECT_EQ(banded->base_color, *encode_paint_png(*whole, whole->base_color)) << name << ", band " << band;
      EXPECT_EQ(banded->metallic_roughness, *encode_paint_png(*whole, whole->metallic_roughness)) << name;
      // Without emission the banded bake leaves this image empty, whereas the full bake still
      // holds its black texels.
      EXPECT_EQ(banded->emission,
                whole->has_emission ? *encode_paint_png(*whole, whole->emission) : std::vector<std::uint8_t>{})
          << name;
      // The banded bake stores coordinates by position, objects in scene order and then faces in
      // mesh order, while the full bake looks them up by face id. The loops below match the two,
      // including faces that have no coordinates.
      ASSERT_EQ(banded->face_coordinates.size(), scene.objects.size()) << name;
      for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const std::vector<Face>& faces = scene.objects[i]->mesh.faces;
        for (std::size_t f = 0; f < faces.size(); ++f) {
          const auto b = whole->face_uvs.find(faces[f].id);
          ASSERT_EQ(banded->face_coordinates[i].assigned[f], b.has_value()) << name;
          const auto a = banded->face_coordinates[i].of(f);
          if (b) {
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b->begin(), b->end())) << name;
          } else {
            EXPECT_TRUE(a.empty()) << name;
          }
        }
      }
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
