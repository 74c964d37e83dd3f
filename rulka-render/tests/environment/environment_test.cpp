// The Radiance reader, the user environment folder, the equirectangular
// lookup, the half conversion and the lighting tables built on the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "rulka/render/environment/environment.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A flat file of w x h pixels of one RGBE value.
std::vector<std::uint8_t> flat_file(std::string header, std::uint32_t w, std::uint32_t h,
                                    std::array<std::uint8_t, 4> pixel = {128, 64, 0, 129}) {
  // The header is used as given, so it must carry its own line feeds and resolution line. The
  // default pixel decodes to (1, 0.5, 0): exponent 129 scales by 2^(129 - 136) = 1/128, and
  // 128/128 = 1, 64/128 = 0.5.
  std::vector<std::uint8_t> out = bytes_of(header);
  // The count is formed in 64 bits, so large sides don't wrap before the loop compares against it.
  for (std::uint64_t i = 0; i < std::uint64_t{w} * h; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

// A run-length file whose every scanline repeats one pixel by runs;
// `plane_cut` removes bytes from the exponent plane of the last line.
std::vector<std::uint8_t> rle_file(std::uint32_t w, std::uint32_t h, std::uint32_t declared_width, int plane_cut = 0) {
  // w goes into the resolution line and declared_width into each scanline, so a test can make the
  // two disagree.
  std::vector<std::uint8_t> out =
      bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n");
  for (std::uint32_t y = 0; y < h; ++y) {
    // The scanline marker 2, 2 is followed by the width with its high byte first: 300 becomes 1,
    // 44.
    out.insert(out.end(), {2, 2, static_cast<std::uint8_t>(declared_width >> 8),
                           static_cast<std::uint8_t>(declared_width & 0xFF)});
    // Each scanline stores its four components as separate planes, one after another, in the order
    // red, green, blue, exponent.
    for (std::uint8_t value : {std::uint8_t{128}, std::uint8_t{64}, std::uint8_t{0}, std::uint8_t{129}}) {
      std::uint32_t left = declared_width;
      while (left > 0) {
        // A count byte above 128 stands for a run, so one packet covers at most 127 pixels. A
        // width of 300 splits into 127, 127 and 46, with count bytes 255, 255 and 174.
        const std::uint32_t run = std::min<std::uint32_t>(left, 127);
        out.push_back(static_cast<std::uint8_t>(128 + run));
        out.push_back(value);
        left -= run;
      }
    }
  }
  // The exponent plane of the last line ends the file, so cutting one byte removes the value of
  // its final packet.
  out.resize(out.size() - static_cast<std::size_t>(plane_cut));
  return out;
}

TEST(RadianceReader, CasesOfTheFormat) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool reads;
  };
  // The resolution line gives the height first: -Y 2 +X 3 means two rows of three pixels, while
  // flat_file takes the width first. The first four entries must read and the others must be
  // refused.
  const Case cases[] = {
      {"no signature", flat_file("-Y 2 +X 3\n", 3, 2), true},
      {"carriage return", flat_file("#?RADIANCE\r\n-Y 2 +X 3\r\n", 3, 2), true},
      {"plus signs", flat_file("-Y +2 +X +3\n", 3, 2), true},
      {"run-length", rle_file(300, 3, 300), true},
      {"exponent plane short", rle_file(300, 3, 300, 1), false},
      {"other run width", rle_file(300, 3, 299), false},
      {"+Y orientation", flat_file("+Y 2 +X 3\n", 3, 2), false},
      {"-X orientation", flat_file("-Y 2 -X 3\n", 3, 2), false},
      {"five tokens", flat_file("-Y 2 +X 3 1\n", 3, 2), false},
      {"zero width", flat_file("-Y 2 +X 0\n", 0, 2), false},
      {"no resolution line", bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), false},
      {"header without line feed", bytes_of("-Y 2 +X 3"), false},
      {"pixels missing", bytes_of("-Y 2 +X 3\n\x80\x40\x00\x81"), false},
      {"over the pixel cap", bytes_of("-Y 4096 +X 8193\n"), false},
      {"invalid UTF-8 header", bytes_of("\xff\xfe\n-Y 1 +X 1\n\x80\x40\x00\x81"), false},
  };
  for (const Case& c : cases) {
    const std::optional<EnvironmentImage> image = parse_radiance_hdr(c.bytes);
    EXPECT_EQ(image.has_value(), c.reads) << c.name;
    if (image) {
      // Every accepted case is built from the same pixel, so one expected colour serves all of
      // them.
      EXPECT_EQ(image->pixels.size(), std::size_t{image->width} * image->height) << c.name;
      EXPECT_EQ(image->pixels.front(), (Vector3{1.0f, 0.5f, 0.0f})) << c.name;
    }
  }
}

TEST(RadianceReader, PixelCapBoundary) {
  // 8192 x 4096 is within the cap: the reader gets as far as the pixels.
  std::vector<std::uint8_t> at_cap = bytes_of("-Y 4096 +X 8192\n");
  // The bytes 32, 0 declare a width of 8192, and the count byte 255 announces a run of 127 whose
  // value is left out, which keeps the input at five bytes a row.
  for (int row = 0; row < 4096; ++row) at_cap.insert(at_cap.end(), {2, 2, 32, 0, 0x80 + 127});
  EXPECT_FALSE(parse_radiance_hdr(at_cap));  // the packets are short, not the size refused
  // The cap is inclusive at 33554432 pixels; one more column adds 4096 and goes over it.
  EXPECT_EQ(8192ull * 4096ull, kEnvironmentPixelCap);
  EXPECT_FALSE(parse_radiance_hdr(bytes_of("-Y 4096 +X 8193\n")));
}

TEST(RadianceReader, DecodesRgbe) {
  std::vector<Vector3> out;
  // The second pixel has exponent 0, which means black whatever the other three bytes hold, so
  // 255, 255, 255 must not show through.
  decode_rgbe_pixels(std::vector<std::uint8_t>{128, 64, 0, 129, 255, 255, 255, 0}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (Vector3{1.0f, 0.5f, 0.0f}));
  EXPECT_EQ(out[1], (Vector3{}));
}

TEST(RadianceReader, EveryBuiltinReads) {
  // The first builtin stands for the whole set: if its data is empty, the test is skipped rather
  // than failed.
  if (builtin_environment_file(kBuiltinEnvironments[0]).empty()) GTEST_SKIP() << "built without the environments";
  for (std::string_view name : kBuiltinEnvironments) {
    const std::optional<EnvironmentImage> image = load_environment_image(name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->width, 1024u);
    EXPECT_EQ(image->height, 512u);
  }
}

TEST(EnvironmentLookup, SeamRowsAndPeak) {
  // Row 0 holds its column numbers, row 1 the same plus 10.
  EnvironmentImage image{4, 2, {}};
  // The rows become 0, 1, 2, 3 and 10, 11, 12, 13, so a sampled value shows which texels were
  // blended.
  for (int i = 0; i < 8; ++i) image.pixels.push_back({static_cast<float>(i % 4 + (i / 4) * 10), 0, 0});
  // -X is the seam: columns 3 and 0 half and half, rows 0 and 1 likewise.
  EXPECT_FLOAT_EQ(sample_environment(image, {-1, 0, 0}).x, 0.25f * (3 + 0 + 13 + 10));
  // Straight up lies above row 0's centre: rows 0 and 1 blend by t - floor(t).
  const float up = sample_environment(image, {0, 1, 0}).x;
  // Row 0 alone can give at most 3, so a value above 5 shows that row 1 takes part.
  EXPECT_GT(up, 5.0f);
  EXPECT_LT(up, 11.0f);
  // A direction of zero length has no angle and must read like +X.
  EXPECT_EQ(sample_environment(image, {0, 0, 0}), sample_environment(image, {1, 0, 0}));
  // All four texels are equal, so the direction doesn't matter here. The largest channel is
  // brought down from 20 to 8 and the others by the same factor of 0.4, which keeps the hue.
  EnvironmentImage bright{2, 2, std::vector<Vector3>(4, Vector3{20, 10, 0})};
  const Vector3 c = sample_environment(bright, {0.3f, 0.2f, -0.5f});
  EXPECT_FLOAT_EQ(c.x, 8.0f);
  EXPECT_FLOAT_EQ(c.y, 4.0f);
  EXPECT_FLOAT_EQ(c.z, 0.0f);
}

TEST(HalfFloat, RoundsToNearestEven) {
  struct Case {
    float value;
    std::uint16_t half;
  };
  // 65504 is the largest finite half, and 65520 lies midway to the next step and rounds to
  // infinity. The values 1 + 1/2048 and 1 + 3/2048 are ties that go to the even neighbour, one
  // down to 0x3C00 and the other up to 0x3C02.
  const Case cases[] = {{0.0f, 0x0000},           {-0.0f, 0x8000},          {1.0f, 0x3C00},
                        {0.5f, 0x3800},           {65504.0f, 0x7BFF},       {65520.0f, 0x7C00},
                        {1e-8f, 0x0000},          {5.9604645e-8f, 0x0001},  {1.0009765625f, 0x3C01},
                        {1.00048828125f, 0x3C00}, {1.00146484375f, 0x3C02}, {INFINITY, 0x7C00}};
  for (const Case& c : cases) EXPECT_EQ(float_to_half(c.value), c.half) << c.value;
  // Only the class is checked: all exponent bits set and a non-zero fraction. With a zero fraction
  // the result would be infinity.
  EXPECT_EQ(float_to_half(NAN) & 0x7C00, 0x7C00);
  EXPECT_NE(float_to_half(NAN) & 0x03FF, 0);
  // One normal value, the smallest subnormal and a negative number (-4) must survive the trip to
  // float and back unchanged.
  for (std::uint16_t h : {std::uint16_t{0x3C00}, std::uint16_t{0x0001}, std::uint16_t{0xC400}}) {
    EXPECT_EQ(float_to_half(half_to_float(h)), h);
  }
}

TEST(LightingTables, BrdfTexels) {
  const std::vector<std::uint16_t> lut = build_brdf_lut_texels();
  ASSERT_EQ(lut.size(), 96u * 96u * 2u);
  const auto texel = [&](int column, int row) {
    // Texels are stored row by row with two halves each, so texel(95, 0) starts at index 190 and
    // texel(0, 95) at 18240. Columns run from grazing to head-on and rows from smooth to rough.
    const std::size_t at = (static_cast<std::size_t>(row) * 96 + static_cast<std::size_t>(column)) * 2;
    return std::pair{half_to_float(lut[at]), half_to_float(lut[at + 1])};
  };
  // Smooth and head-on: all of the reflectance; rough and grazing: little.
  EXPECT_NEAR(texel(95, 0).first, 1.0f, 0.02f);
  EXPECT_NEAR(texel(95, 0).second, 0.0f, 0.01f);
  EXPECT_NEAR(texel(0, 95).first, 0.54f, 0.05f);
  EXPECT_NEAR(texel(0, 95).second, 0.022f, 0.01f);
}

TEST(LightingTables, MissingEnvironmentGivesTheFallbackEverywhere) {
  const PrefilteredEnvironment cube = prefilter_environment_texels(std::nullopt);
  for (std::size_t m = 0; m < 7; ++m) {
    // Each level halves the side of the one before; a level holds six faces of s by s texels with
    // four halves each.
    const std::uint32_t s = kEnvironmentCubeSize >> m;
    ASSERT_EQ(cube.levels[m].size(), std::size_t{6} * s * s * 4);
    for (std::size_t i = 0; i < cube.levels[m].size(); i += 4) {
      // Red and blue differ in the fallback colour, so exchanged channels would be noticed.
      ASSERT_NEAR(half_to_float(cube.levels[m][i]), 0.7f, 0.001f);
      ASSERT_NEAR(half_to_float(cube.levels[m][i + 2]), 0.9f, 0.001f);
    }
  }
}

// Gives every test its own configuration folder by pointing XDG_CONFIG_HOME at a temporary
// directory, so the user's real environments are neither read nor changed.
class UserEnvironments : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("rulka-env-" + std::to_string(::getpid()));
    // The name holds the process id, which can come round again, so anything left by an earlier
    // run is removed first.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "source");
    // The old value must be copied before setenv, which may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set before has to be unset again, not left empty, for later tests in
    // the same process.
    if (saved_) {
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(root_);
  }
  std::optional<std::string> saved_;
  std::filesystem::path source(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = root_ / "source" / name;
    // The temporary stream closes at the end of the statement, so the file is complete when its
    // path is returned. Writing the same name again replaces the earlier file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path root_;
};

TEST_F(UserEnvironments, ImportNamesListingAndPaths) {
  const auto image = flat_file("-Y 1 +X 2\n", 2, 1);
  // Only the last extension is taken off, and the stored name ends in lower-case .hdr. A name
  // already taken gets a number instead of overwriting the earlier import.
  EXPECT_EQ(import_hdr_environment(source("Sunset.exr.hdr", image)), "user:Sunset.exr.hdr");
  EXPECT_EQ(import_hdr_environment(source("Sunset.HDR", image)), "user:Sunset.hdr");
  EXPECT_EQ(import_hdr_environment(source("Sunset.HDR", image)), "user:Sunset 2.hdr");
  const auto folder = environments_folder();
  ASSERT_TRUE(folder);
  // The imports above have already created the folder, which these writes rely on. The hidden
  // file, the text file and the directory must stay out of the list, while Shot.HDR appears
  // although its content is no image: listing goes by name.
  std::ofstream(*folder / ".hidden.hdr") << "x";
  std::ofstream(*folder / "notes.txt") << "x";
  std::ofstream(*folder / "Shot.HDR") << "x";
  std::filesystem::create_directories(*folder / "more.hdr");
  // The order is by byte value: the space in "Sunset 2" sorts before the dot in "Sunset.".
  EXPECT_EQ(list_user_environments(),
            (std::vector<std::string>{"user:Shot.HDR", "user:Sunset 2.hdr", "user:Sunset.exr.hdr", "user:Sunset.hdr"}));
  // The stored file is a byte-for-byte copy.
  std::ifstream stored(*folder / "Sunset 2.hdr", std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stored), {}), image);
  // A name that leads out of the folder, has another extension or lacks the user: prefix gives no
  // path.
  EXPECT_FALSE(user_environment_path("user:../other.hdr"));
  EXPECT_FALSE(user_environment_path("user:.."));
  EXPECT_FALSE(user_environment_path("user:notes.txt"));
  EXPECT_FALSE(user_environment_path("studio_small_01_1k"));
  EXPECT_EQ(user_environment_path("user:Shot.HDR"), *folder / "Shot.HDR");
  EXPECT_TRUE(load_environment_image("user:Sunset.hdr"));
  EXPECT_FALSE(load_environment_image("user:../other.hdr"));
}

TEST_F(UserEnvironments, RefusedImportsCreateNothing) {
  const auto not_hdr = import_hdr_environment(source("picture.hdr", bytes_of("not an image\n")));
  ASSERT_FALSE(not_hdr);
  EXPECT_EQ(not_hdr.error(), std::make_error_code(std::errc::invalid_argument));
  // The folder's path is known before the folder exists; a refused import must not create it.
  EXPECT_FALSE(std::filesystem::exists(*environments_folder()));
  // The image itself is valid here, so the refusal comes from the name, which is only spaces
  // before the extension.
  const auto blank = import_hdr_environment(source("  .hdr", flat_file("-Y 1 +X 1\n", 1, 1)));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), std::make_error_code(std::errc::invalid_argument));
  EXPECT_FALSE(import_hdr_environment(root_ / "source" / "missing.hdr"));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
