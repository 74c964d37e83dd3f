// The paint as the textured files carry it: baked, encoded and embedded by
// each writer, then decoded again as a reader would.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "export_fixtures.hpp"
#include "glb_checker.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/export/glb.hpp"
#include "rulka/format/export/obj.hpp"
#include "rulka/format/export/stl.hpp"
#include "rulka/format/export/usdz.hpp"
#include "rulka/format/export/vertex_obj.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

using Texel = std::array<std::uint8_t, 4>;

std::set<Texel> texels_of(std::span<const std::uint8_t> png) {
  const auto image = decode_png(png);
  EXPECT_TRUE(image.has_value());
  std::set<Texel> texels;
  if (!image) return texels;
  for (std::size_t i = 0; i + 3 < image->pixels.size(); i += 4) {
    texels.insert({image->pixels[i], image->pixels[i + 1], image->pixels[i + 2], image->pixels[i + 3]});
  }
  return texels;
}

std::vector<std::uint8_t> glb_base_colour_png(const ExportFile& file) {
  GlbFile glb;
  EXPECT_TRUE(check_glb(file.bytes, &glb));
  const JsonValue& image = array_of(member(glb.json, "images"))[0];
  const JsonValue& view =
      array_of(member(glb.json, "bufferViews"))[static_cast<std::size_t>(number_of(member(image, "bufferView")))];
  const auto offset = static_cast<std::size_t>(number_of(member(view, "byteOffset")));
  const auto length = static_cast<std::size_t>(number_of(member(view, "byteLength")));
  return {glb.bin.begin() + static_cast<std::ptrdiff_t>(offset),
          glb.bin.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

// Translucent materials are baked with their straight colour and alpha, and
// every textured file holds exactly those texels: a brown at alpha 0.502
// stays (100, 50, 0, 128) rather than doubling to (199, 100, 0, 128), a blue
// at 0.5 stays blue rather than turning cyan. Blank texels are opaque white.
TEST(TexturedFiles, TranslucentPaintKeepsItsStraightColour) {
  ScopedSeededIds ids(1);
  const Material brown = material_with({0.392f, 0.196f, 0.0f, 0.502f});
  const Material blue = material_with({0.2f, 0.6f, 0.9f, 0.5f});
  const Material half_red = material_with({1.0f, 0.0f, 0.0f, 0.25f});
  Mesh quads = polygon_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}},
                            {{0, 1, 2, 3}, {1, 4, 5, 2}, {4, 6, 7, 5}});
  quads.faces[0].material_id = brown.id;
  quads.faces[1].material_id = blue.id;
  quads.faces[2].material_id = half_red.id;
  // Default UVs overlap: the cell layout. An unwrapped copy takes the
  // UV-map layout; both bake a band at a time.
  Mesh unwrapped = quads;
  for (std::size_t f = 0; f < 3; ++f) {
    const float u0 = static_cast<float>(f) / 3.0f;
    unwrapped.faces[f].uvs = {{u0, 0}, {u0 + 0.3f, 0}, {u0 + 0.3f, 1}, {u0, 1}};
  }
  const std::set<Texel> expected{{100, 50, 0, 128}, {51, 153, 230, 128}, {255, 0, 0, 64}, {255, 255, 255, 255}};
  for (const Mesh& mesh : {quads, unwrapped}) {
    const ProjectModel model = model_with({object_with("Quads", mesh)}, {brown, blue, half_red});

    const auto obj = write_obj_textured(model, "paint", 1.0f, std::nullopt);
    ASSERT_TRUE(obj.has_value());
    ASSERT_EQ((*obj)[2].name, "paint_paint.png");
    EXPECT_EQ(texels_of((*obj)[2].bytes), expected) << "OBJ";

    const auto glb = write_glb(model, "paint", 1.0f);
    ASSERT_TRUE(glb.has_value());
    EXPECT_EQ(texels_of(glb_base_colour_png(*glb)), expected) << "GLB";

    const auto usdz = write_usdz(model, "paint", 1.0f);
    ASSERT_TRUE(usdz.has_value());
    const auto entries = read_zip_entries(usdz->bytes);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(entries[1].name, "paint.png");
    EXPECT_EQ(texels_of(entries[1].data), expected) << "USDZ";
  }
}

// A triangle list of points welded by their exact coordinates.
double welded_volume(const std::vector<Vector3>& corners, std::size_t* distinct = nullptr) {
  std::map<std::array<float, 3>, std::size_t> index;
  std::vector<Vector3> positions;
  std::vector<std::array<std::size_t, 3>> triangles;
  for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
    std::array<std::size_t, 3> t{};
    for (std::size_t k = 0; k < 3; ++k) {
      const Vector3 p = corners[i + k];
      const auto [at, added] = index.try_emplace({p.x, p.y, p.z}, positions.size());
      if (added) positions.push_back(p);
      t[k] = at->second;
    }
    triangles.push_back(t);
  }
  if (distinct != nullptr) *distinct = positions.size();
  return signed_volume(triangles, positions);
}

std::vector<Vector3> obj_corners(const ExportFile& file) {
  const auto obj = read_obj(text_of(file));
  EXPECT_TRUE(obj.has_value());
  std::vector<Vector3> corners;
  if (!obj) return corners;
  for (const auto& t : obj->triangles) {
    for (const ObjCorner& c : t) corners.push_back(obj->positions[c.vertex]);
  }
  return corners;
}

std::vector<Vector3> usdz_corners(const ExportFile& file) {
  const auto entries = read_zip_entries(file.bytes);
  EXPECT_FALSE(entries.empty());
  if (entries.empty()) return {};
  const std::string usda(entries[0].data.begin(), entries[0].data.end());
  const std::size_t begin = usda.find("point3f[] points = [") + 20;
  const std::size_t end = usda.find(']', begin);
  std::vector<Vector3> corners;
  for (std::size_t at = usda.find('(', begin); at < end; at = usda.find('(', at + 1)) {
    Vector3 v{};
    EXPECT_EQ(std::sscanf(usda.c_str() + at, "(%f, %f, %f)", &v.x, &v.y, &v.z), 3);
    corners.push_back(v);
  }
  return corners;
}

// The alpha of the paint as the files carry it: an opaque box whose top
// holds, in a 5 x 5 grid of the box's material, a 3 x 3 window of another.
// The GLB draws the window's face as its texels need (MASK for alpha 0,
// BLEND for 0.25) and the rest opaque, each primitive with arrays of its own
// vertices only; the MTL names the texture's alpha whenever a texel is below
// 255.
TEST(TexturedFiles, AlphaModesFollowTheTexels) {
  struct Row {
    const char* name;
    float window_alpha;
    float box_alpha;
    std::map<std::size_t, std::string> modes;  // primitive's index count -> its material's alphaMode
    bool map_d;
  };
  const std::vector<Row> rows{{"opaque", 1.0f, 1.0f, {{36, ""}}, false},
                              {"masked", 0.0f, 1.0f, {{30, ""}, {6, "MASK"}}, true},
                              {"translucent", 0.25f, 1.0f, {{30, ""}, {6, "BLEND"}}, true},
                              {"all translucent", 0.25f, 0.5f, {{36, "BLEND"}}, true}};
  for (const Row& row : rows) {
    ScopedSeededIds ids(21);
    const Material box_material = material_with({0.2f, 0.5f, 0.8f, row.box_alpha});
    const Material window = material_with({0.9f, 0.3f, 0.1f, row.window_alpha});
    Mesh box = unit_cube_mesh();
    for (Face& face : box.faces) face.material_id = box_material.id;
    StoredGrid grid{5, 5, 5, std::vector<std::optional<Uuid>>(25, box_material.id)};
    for (std::size_t r = 1; r < 4; ++r) {
      for (std::size_t c = 1; c < 4; ++c) grid.cells[r * 5 + c] = window.id;
    }
    box.faces[1].paint_grid = grid;
    SceneObject object = object_with("Box", box);
    object.transform.rotation = {0.2f, -0.9f, 0.4f};
    const ProjectModel model = model_with({object}, {box_material, window});

    const auto glb_file = write_glb(model, "paint", 1.0f);
    ASSERT_TRUE(glb_file.has_value());
    GlbFile glb;
    ASSERT_TRUE(check_glb(glb_file->bytes, &glb));
    const JsonArray& materials = array_of(member(glb.json, "materials"));
    const JsonArray& accessors = array_of(member(glb.json, "accessors"));
    std::map<std::size_t, std::string> modes;
    for (const JsonValue& mesh : array_of(member(glb.json, "meshes"))) {
      for (const JsonValue& primitive : array_of(member(mesh, "primitives"))) {
        const auto& indices = accessors[static_cast<std::size_t>(number_of(member(primitive, "indices")))];
        const auto& attributes = member(primitive, "attributes");
        const auto& positions = accessors[static_cast<std::size_t>(number_of(member(attributes, "POSITION")))];
        const auto count = static_cast<std::size_t>(number_of(member(indices, "count")));
        EXPECT_EQ(number_of(member(positions, "count")), static_cast<double>(count)) << row.name;
        const auto& material =
            std::get<JsonObject>(materials[static_cast<std::size_t>(number_of(member(primitive, "material")))].value);
        const auto mode = material.find("alphaMode");
        modes[count] = mode == material.end() ? "" : std::get<std::string>(mode->second.value);
        if (modes[count] == "MASK") {
          EXPECT_EQ(number_of(material.at("alphaCutoff")), 0.5) << row.name;
        }
      }
    }
    EXPECT_EQ(modes, row.modes) << row.name;

    const auto obj = write_obj_textured(model, "paint", 1.0f, std::nullopt);
    ASSERT_TRUE(obj.has_value());
    const std::string mtl = text_of((*obj)[1]);
    EXPECT_EQ(mtl.find("map_d paint_paint.png\n") != std::string::npos, row.map_d) << row.name;
  }
}

// A painted cube with its Catmull-Clark preview on comes out of every format
// as the surface on screen: 6 x 4^2 quads, each in its face's material
// (the preview shows no paint grid), the same triangles in all five files.
TEST(TexturedFiles, SubdividedObjectIsTheSurfaceOnScreenInEveryFormat) {
  ScopedSeededIds ids(51);
  const Material red = material_with({1, 0, 0, 1}), blue = material_with({0, 0, 1, 1});
  Mesh cube = unit_cube_mesh();
  for (Face& face : cube.faces) face.material_id = red.id;
  cube.faces[2].material_id = blue.id;
  cube.faces[1].paint_grid = StoredGrid{2, 2, 2, {blue.id, red.id, red.id, blue.id}};
  SceneObject object = object_with("Smooth", cube);
  object.subdivision_level = 2;
  object.transform.rotation = {0.5f, 0.1f, -0.8f};
  object.transform.scale = {1e-3f, 1e-3f, 1e-3f};
  const ProjectModel model = model_with({object}, {red, blue});
  constexpr std::size_t kTriangles = 6 * 16 * 2;

  const auto stl = write_stl(model, "s", 1.0f);
  ASSERT_TRUE(stl.has_value());
  EXPECT_EQ(read_stl(text_of(*stl))->facets.size(), kTriangles) << "STL";
  const auto coloured = write_obj_vertex_colors(model, "s", 1.0f, std::nullopt);
  ASSERT_TRUE(coloured.has_value());
  EXPECT_EQ(read_obj(text_of(*coloured))->triangles.size(), kTriangles) << "vertex-colour OBJ";

  const std::set<Texel> colours{{255, 0, 0, 255}, {0, 0, 255, 255}};
  const auto includes_colours = [&](const std::set<Texel>& texels) {
    return std::includes(texels.begin(), texels.end(), colours.begin(), colours.end());
  };
  const auto obj = write_obj_textured(model, "s", 1.0f, std::nullopt);
  ASSERT_TRUE(obj.has_value());
  const auto obj_read = read_obj(text_of((*obj)[0]));
  EXPECT_EQ(obj_read->triangles.size(), kTriangles) << "OBJ";
  EXPECT_TRUE(includes_colours(texels_of((*obj)[2].bytes))) << "OBJ";
  std::size_t signed_triangles = 0;
  for (const auto& t : obj_triangles(*obj_read)) signed_triangles += t[0] != t[1] && t[1] != t[2] ? 1 : 0;
  EXPECT_EQ(signed_triangles, kTriangles);
  EXPECT_TRUE(is_closed(obj_triangles(*obj_read))) << "OBJ";

  const auto glb_file = write_glb(model, "s", 1.0f);
  ASSERT_TRUE(glb_file.has_value());
  GlbFile glb;
  ASSERT_TRUE(check_glb(glb_file->bytes, &glb));
  std::size_t glb_corners = 0;
  const JsonArray& accessors = array_of(member(glb.json, "accessors"));
  for (const JsonValue& mesh : array_of(member(glb.json, "meshes"))) {
    for (const JsonValue& primitive : array_of(member(mesh, "primitives"))) {
      glb_corners += static_cast<std::size_t>(
          number_of(member(accessors[static_cast<std::size_t>(number_of(member(primitive, "indices")))], "count")));
    }
  }
  EXPECT_EQ(glb_corners, 3 * kTriangles) << "GLB";
  EXPECT_TRUE(includes_colours(texels_of(glb_base_colour_png(*glb_file)))) << "GLB";

  const auto usdz = write_usdz(model, "s", 0.001f);
  ASSERT_TRUE(usdz.has_value());
  EXPECT_EQ(usdz_corners(*usdz).size(), 3 * kTriangles) << "USDZ";
  EXPECT_TRUE(includes_colours(texels_of(read_zip_entries(usdz->bytes)[1].data))) << "USDZ";
}

// A box far smaller than the project's unit, turned at odd angles: every
// text format keeps its eight corners apart and its volume, where six
// decimals once rounded its points onto a few millionths (the USDZ, in
// metres, onto zero).
TEST(TexturedFiles, TinyPartsKeepTheirShapeInEveryTextFormat) {
  ScopedSeededIds ids(31);
  for (const float size : {2e-6f, 2e-5f * 0.37f}) {
    SceneObject part = object_with("Part", box_mesh({0, 0, 0}, {size, size, size}));
    part.transform.rotation = {0.3f, 0.7f, 1.1f};
    part.transform.position = {5 * size, -10 * size, 1.5f * size};
    const ProjectModel model = model_with({part});
    const double volume = double{size} * size * size;
    struct Row {
      const char* format;
      std::vector<Vector3> corners;
      double scale;
    };
    const auto stl = write_stl(model, "p", 1.0f);
    ASSERT_TRUE(stl.has_value());
    std::vector<Vector3> stl_corners;
    const auto read = read_stl(text_of(*stl));
    ASSERT_TRUE(read.has_value());
    for (const StlFacet& f : read->facets) stl_corners.insert(stl_corners.end(), f.corners.begin(), f.corners.end());
    const auto obj = write_obj_textured(model, "p", 1.0f, "mm");
    ASSERT_TRUE(obj.has_value());
    const auto coloured = write_obj_vertex_colors(model, "p", 1.0f, "mm");
    ASSERT_TRUE(coloured.has_value());
    const auto usdz = write_usdz(model, "p", 0.001f);
    ASSERT_TRUE(usdz.has_value());
    const std::vector<Row> rows{{"STL", stl_corners, 1.0},
                                {"OBJ", obj_corners((*obj)[0]), 1.0},
                                {"vertex-colour OBJ", obj_corners(*coloured), 1.0},
                                {"USDZ", usdz_corners(*usdz), 0.001}};
    for (const Row& row : rows) {
      std::size_t distinct = 0;
      const double written = welded_volume(row.corners, &distinct) / (row.scale * row.scale * row.scale);
      EXPECT_EQ(distinct, 8u) << row.format << " " << size;
      EXPECT_NEAR(written / volume, 1.0, 1e-4) << row.format << " " << size;
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
