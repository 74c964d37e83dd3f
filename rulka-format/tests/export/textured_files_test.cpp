// The paint as the textured files carry it: baked, encoded and embedded by
// each writer, then decoded again as a reader would.
#include <gtest/gtest.h>

#include <set>

#include "export_fixtures.hpp"
#include "glb_checker.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/export/glb.hpp"
#include "rulka/format/export/obj.hpp"
#include "rulka/format/export/usdz.hpp"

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

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
