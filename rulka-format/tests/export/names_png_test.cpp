/*
 * Checks three parts of the export code through their results: object names turned into file
 * names, pixels turned into PNG bytes, and floats turned into decimal text. The name tests follow
 * one path: an object is chosen from the selection or by visibility, its name is cleaned, and a
 * file base comes out. The PNG tests go round trip, decoding what was encoded and comparing the
 * pixels. The number tests use the standard library as the reference, std::to_chars for the digits
 * and std::from_chars for reading back. Random inputs start from fixed seeds.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "export/fixed_text.hpp"
#include "export_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using testing::decode_png;
using testing::model_with;
using testing::object_with;
using testing::unit_cube_mesh;

// There are two fallbacks. An empty name gives "Object", while a name with nothing left but
// separators, such as " " or "---", gives "model". Separators are dropped at the ends only:
// "..Cube.." becomes "Cube", but the "-" inside "a.b-c_d" stays.
TEST(ExportNames, FileBases) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Box", "Box"},         {"My Box.2", "My_Box_2"}, {"..Cube..", "Cube"},   {"-a-", "a"},
      {" ", "model"},         {"---", "model"},         {"", "Object"},         {"Würfel", "Würfel"},
      {"a.b-c_d", "a_b-c_d"}, {".hidden", "hidden"},    {"Ωμέγα²½", "Ωμέγα²½"}, {"a/b\\c:d\te", "a_b_c_d_e"},
      {"x€y", "x_y"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(export_file_base(name), base) << name;
}

TEST(ExportNames, SanitizerKeepsTheCharacterCount) {
  // Unlike the file base, the object name keeps its length: each rejected character becomes one
  // underscore, and only an empty name is replaced as a whole.
  EXPECT_EQ(sanitize_object_name("Side Panel"), "Side_Panel");
  EXPECT_EQ(sanitize_object_name(""), "Object");
  // An ill-formed byte is one character; a four-byte emoji (a symbol) is one.
  EXPECT_EQ(sanitize_object_name("a\xFF"
                                 "b"),
            "a_b");
  // The four bytes F0 9F 98 80 are one code point, so one underscore replaces them, not four. The
  // literal needs no split as the one above does, because "z" is not a hex digit and cannot extend
  // the escape.
  EXPECT_EQ(sanitize_object_name("a\xF0\x9F\x98\x80z"), "a_z");
  EXPECT_EQ(sanitize_name_char(U'é'), U'é');
  EXPECT_EQ(sanitize_name_char(U'7'), U'7');
  EXPECT_EQ(sanitize_name_char(U'Ⅻ'), U'Ⅻ');  // Nl
  EXPECT_EQ(sanitize_name_char(U' '), U'_');
  EXPECT_EQ(sanitize_name_char(U'.'), U'_');
  EXPECT_EQ(sanitize_name_char(U'_'), U'_');
  EXPECT_EQ(sanitize_name_char(U'-'), U'-');
}

TEST(ExportNames, ObjectNameFollowsSelectionThenVisibility) {
  ScopedSeededIds ids(1);
  SceneObject a = object_with("Alpha", unit_cube_mesh());
  SceneObject b = object_with("Beta", unit_cube_mesh());
  b.is_visible = false;
  ProjectModel model = model_with({a, b});
  SelectionState selection;

  // One selected object names the export, hidden or not.
  selection.object_ids = {b.id};
  // Beta is hidden here, so a visibility test applied before the selection would give "Alpha".
  EXPECT_EQ(export_object_name(model, selection, false), "Beta");
  // Two selected: the one visible object.
  selection.object_ids = {a.id, b.id};
  EXPECT_EQ(export_object_name(model, selection, false), "Alpha");
  // No selection and two visible objects: the defaults.
  model.objects[1].is_visible = true;
  selection.object_ids.clear();
  EXPECT_EQ(export_object_name(model, selection, false), "AstevaRulkaOBJ");
  EXPECT_EQ(export_object_name(model, selection, true), "AstevaRulkaSTL");
  // A model without objects takes the same default as one with several candidates.
  EXPECT_EQ(export_object_name(model_with({}), selection, true), "AstevaRulkaSTL");
  // An empty selected name stays empty; its file base is "Object".
  model.objects[0].name.clear();
  selection.object_ids = {a.id};
  // The name comes back as stored. The replacement for an empty name belongs to export_file_base,
  // so callers that build file names must go through it.
  EXPECT_EQ(export_object_name(model, selection, true), "");
  EXPECT_EQ(export_file_base(export_object_name(model, selection, true)), "Object");
}

TEST(ExportNames, ErrorMessageIds) {
  EXPECT_EQ(export_error_message_id(ExportErrorKind::image), "export-error-image");
  EXPECT_EQ(export_error_message_id(ExportErrorKind::too_large), "export-error-size");
  EXPECT_EQ(export_error_message_id(ExportErrorKind::invalid_geometry), "export-error-geometry");
}

TEST(ExportPng, WrongSizesAreInvalidGeometry) {
  // A full frame is 1600 * 1200 * 4 = 7,680,000 bytes. The buffer holds one more, so the cases can
  // take a span one byte short or one byte long without reading past its end.
  const std::vector<std::uint8_t> pixels(7'680'001, 7);
  const std::span<const std::uint8_t> all(pixels);
  struct Case {
    std::size_t bytes;
    std::uint32_t width, height;
  };
  // In the cases with 0 bytes the length does equal width * height * 4, so only a check on the
  // dimensions themselves can reject them. {16, 2, 1} has twice the 8 bytes it needs.
  for (const Case c : {Case{7'679'999, 1600, 1200}, Case{7'680'001, 1600, 1200}, Case{0, 0, 1}, Case{0, 1, 0},
                       Case{4, 0, 1}, Case{16, 2, 1}}) {
    const auto png = encode_png_rgba(all.first(c.bytes), c.width, c.height);
    ASSERT_FALSE(png.has_value()) << c.bytes;
    EXPECT_EQ(png.error().kind, ExportErrorKind::invalid_geometry);
  }
  // Four bytes short is exactly one pixel, so the length is still a multiple of 4 and only the
  // comparison with the full frame catches it.
  EXPECT_FALSE(export_viewport_png(all.first(7'679'996)).has_value());
}

TEST(ExportPng, DecodesToTheBytesEncoded) {
  std::mt19937 random(5);
  // Pictures of one strip of rows and of several (about 1 MiB of rows each,
  // a row of its own past that), random, or in runs of equal rows across
  // the strips' bounds.
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{3u, 5u}, std::pair{64u, 17u}, std::pair{700u, 900u},
                             std::pair{257u, 4100u}, std::pair{300000u, 3u}}) {
    // Row data is w * 4 bytes: 700 x 900 makes about 2.4 MiB, 257 x 4100 about 4 MiB, and one row
    // of 300000 pixels is 1,200,000 bytes, already above 1 MiB.
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
    if (w == 257) {
      for (std::size_t y = 1; y < h; ++y) {
        // Each row copies the one above, except at multiples of 700, where a new random row starts
        // a run. About 1020 rows of 1028 bytes make 1 MiB, so runs of 700 do not line up with the
        // strips.
        if (y % 700 != 0)
          std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>((y - 1) * w * 4), w * 4,
                      pixels.begin() + static_cast<std::ptrdiff_t>(y * w * 4));
      }
    }
    // Translucent and transparent texels keep their colour: nothing is premultiplied.
    pixels[3] = 0;
    // Byte 3 is the first pixel's alpha, now 0. An encoder that premultiplied would turn that
    // pixel's colour to black and fail the comparison of pixels below.
    const auto png = encode_png_rgba(pixels, w, h);
    ASSERT_TRUE(png.has_value());
    const auto decoded = decode_png(*png);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, static_cast<int>(w));
    EXPECT_EQ(decoded->height, static_cast<int>(h));
    EXPECT_EQ(decoded->pixels, pixels);
  }
}

TEST(ExportPng, ViewportFrameIs1600By1200) {
  const std::vector<std::uint8_t> pixels(1600 * 1200 * 4, 0);
  const auto png = export_viewport_png(pixels);
  ASSERT_TRUE(png.has_value());
  // IHDR: width and height big-endian after the signature, length and tag.
  ASSERT_GT(png->size(), 24u);
  // Reads four bytes, highest first. 1600 is stored as 00 00 06 40, which gives 6 * 256 + 64.
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t{(*png)[at]} << 24) | (std::uint32_t{(*png)[at + 1]} << 16) |
           (std::uint32_t{(*png)[at + 2]} << 8) | std::uint32_t{(*png)[at + 3]};
  };
  EXPECT_EQ(be32(16), 1600u);
  EXPECT_EQ(be32(20), 1200u);
}

// The buffer gets no terminator that this helper relies on; the returned value bounds the text.
std::string fixed6(float value) {
  char buffer[detail::kFixed6Capacity];
  return std::string(buffer, detail::format_fixed6(value, buffer));
}

std::string reference_fixed6(float value) {
  // The longest finite result is a sign, 39 digits, the point and six decimals, 47 characters, so
  // 128 is ample.
  char buffer[128];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

TEST(ExportNumbers, SixDecimalsAsToChars) {
  const float cases[] = {0.0f,
                         -0.0f,
                         1.0f,
                         0.25f,
                         0.0078125f,
                         -0.0000004f,
                         0.0000005f,
                         0.0000015f,
                         0.0000025f,
                         25.4f,
                         1e-45f,
                         -1e-45f,
                         3.4028235e38f,
                         -3.4028235e38f,
                         549755813888.0f,
                         1099511627776.0f,
                         INFINITY,
                         -INFINITY,
                         NAN,
                         0.1f,
                         123456.789f,
                         16777216.0f,
                         0.5f};
  // Texts are compared, not numbers, so NaN can be checked and the sign of -0.0 counts.
  for (const float value : cases) EXPECT_EQ(fixed6(value), reference_fixed6(value)) << value;
  EXPECT_EQ(fixed6(-0.0f), "-0.000000");
  EXPECT_EQ(fixed6(-0.0000004f), "-0.000000");
  // 0.0078125 is exact in binary and lies halfway between 0.007812 and 0.007813; the tie goes to
  // the even digit.
  EXPECT_EQ(fixed6(0.0078125f), "0.007812");
  EXPECT_EQ(fixed6(25.4f), "25.400000");

  std::mt19937 random(11);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<float> usual(-2000.0f, 2000.0f);
  for (int i = 0; i < 20000; ++i) {
    // Any 32-bit pattern can come up, so subnormals, infinities and NaNs are covered as well as
    // ordinary values. The message prints the bits because they identify the float exactly.
    const float any = std::bit_cast<float>(bits(random));
    ASSERT_EQ(fixed6(any), reference_fixed6(any)) << std::bit_cast<std::uint32_t>(any);
    const float typical = usual(random);
    ASSERT_EQ(fixed6(typical), reference_fixed6(typical)) << typical;
  }
  // Every float with a tie at the sixth decimal near small magnitudes.
  for (std::uint32_t m = 0; m < 4096; ++m) {
    // m / 2048 is exact, so the values climb from 0 to just under 0.000002 in fine steps, passing
    // the places where the last digit changes, near m = 1024 and m = 3072.
    const float tie = static_cast<float>(m) / 2048.0f / 1000000.0f;
    ASSERT_EQ(fixed6(tie), reference_fixed6(tie)) << tie;
  }
}

// Coordinates of tiny parts: six decimals where they read back as the same
// float, else the shortest plain text that does; never an exponent. Every
// float near the sizes where six decimals stop sufficing, powers of two
// (whose gap below is half the gap above) and their neighbours included.
TEST(ExportNumbers, PositionsReadBackAsTheSameFloat) {
  const auto position = [](float value) {
    char buffer[detail::kFixed6Capacity];
    return std::string(buffer, detail::format_position(value, buffer));
  };
  // The whole text must be consumed and the bits must match. Comparing bits tells -0.0 from 0.0,
  // which == would not.
  const auto reads_back = [](const std::string& text, float value) {
    float read = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), read);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() &&
           std::bit_cast<std::uint32_t>(read) == std::bit_cast<std::uint32_t>(value);
  };
  std::vector<float> values{0.0f, -0.0f, 1.0f, 2e-7f, -3.5e-9f, 1e-45f, 8.0f, 16.0f, 3.4028235e38f};
  for (const float p : {0.25f, 1.0f, 4.0f, 8.0f, 16.0f}) {
    float v = p;
    // Steps back 200 floats, so the 400 pushed next are the 200 below p, p itself and the 199
    // above it.
    for (int i = 0; i < 200; ++i) v = std::nextafter(v, 0.0f);
    for (int i = 0; i < 400; ++i, v = std::nextafter(v, INFINITY)) values.push_back(v);
  }
  std::mt19937 random(12);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<float>(bits(random)));
  for (const float value : values) {
    if (!std::isfinite(value)) continue;
    const std::string text = position(value);
    ASSERT_TRUE(reads_back(text, value)) << text << " " << std::bit_cast<std::uint32_t>(value);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    const std::string six = fixed6(value);
    if (reads_back(six, value)) {
      ASSERT_EQ(text, six) << std::bit_cast<std::uint32_t>(value);
    } else {
      // The difference counts the point and the decimals, so more than 7 means at least seven
      // decimals. For 2e-7f six decimals give "0.000000", which reads back as 0, while "0.0000002"
      // gives 8.
      ASSERT_GT(text.size() - text.find('.'), 7u) << text;
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
