#include "rulka/ui/reference_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

void append_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Only the signature and the header chunk: enough for the size check,
// nothing to decode.
Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  append_be32(png, 13);
  for (char c : std::string("IHDR")) png.push_back(static_cast<std::uint8_t>(c));
  append_be32(png, width);
  append_be32(png, height);
  png.insert(png.end(), {8, 6, 0, 0, 0});
  append_be32(png, 0);  // CRC, not checked by the decoder
  return png;
}

Bytes encode_png(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(), static_cast<int>(width * 4));
  return out;
}

// A little-endian, uncompressed, 8-bit grey TIFF.
Bytes grey_tiff(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&](std::uint16_t v) { t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  const auto u32 = [&](std::uint32_t v) {
    t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
  };
  const std::uint16_t entries = 9;
  const std::uint32_t pixels_at = 8 + 2 + entries * 12 + 4;
  u16(entries);
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value32) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(static_cast<std::uint16_t>(value32));
      u16(0);
    } else {
      u32(value32);
    }
  };
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, 8);  // bits per sample
  entry(259, 3, 1);  // no compression
  entry(262, 3, 1);  // black is zero
  entry(273, 4, pixels_at);
  entry(277, 3, 1);  // samples per pixel
  entry(278, 4, height);
  entry(279, 4, width * height);
  u32(0);
  t.insert(t.end(), std::size_t{width} * height, value);
  return t;
}

TEST(ReferenceImage, FitsInto2048KeepingTheAspect) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  const Case cases[] = {{4096, 1024, 2048, 512},  {100, 50, 2048, 1024}, {20000, 10, 2048, 1},
                        {8192, 8192, 2048, 2048}, {3, 2, 2048, 1365},    {1, 1, 2048, 2048}};
  for (const Case& c : cases) {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    reference_fit_size(c.w, c.h, w, h);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
}

TEST(ReferenceImage, DecodesPngAndScalesUp) {
  // Left pixel red, right pixel blue.
  const Bytes rgba = {255, 0, 0, 255, 0, 0, 255, 255};
  auto picture = decode_reference_image(encode_png(2, 1, rgba));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->width, 2048u);
  EXPECT_EQ(picture->height, 1024u);
  ASSERT_EQ(picture->pixels.size(), 2048u * 1024u * 4u);
  const std::uint8_t* left = &picture->pixels[0];
  const std::uint8_t* right = &picture->pixels[(1024u * 2048u - 1) * 4];
  EXPECT_EQ((Bytes{left, left + 4}), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ((Bytes{right, right + 4}), (Bytes{0, 0, 255, 255}));
}

TEST(ReferenceImage, DecodesTiff) {
  auto picture = decode_reference_image(grey_tiff(3, 2, 200));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->width, 2048u);
  EXPECT_EQ(picture->height, 1365u);
  EXPECT_EQ((Bytes{picture->pixels.begin(), picture->pixels.begin() + 4}), (Bytes{200, 200, 200, 255}));
}

TEST(ReferenceImage, RefusesFromTheHeaderBeforeDecoding) {
  // A decoder that trusted these headers would ask for gigabytes (and the
  // sanitizer would stop the test).
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"100000 squared", png_header_only(100000, 100000)}, {"9000 wide", png_header_only(9000, 100)},
      {"over 128 MiB", png_header_only(5000, 7000)},       {"TIFF 9000 wide", grey_tiff(9000, 1, 0)},
      {"not an image", Bytes{'h', 'e', 'l', 'l', 'o'}},    {"empty", Bytes{}},
      {"truncated PNG", Bytes{0x89, 'P', 'N', 'G'}},
  };
  for (const Case& c : cases) {
    auto picture = decode_reference_image(c.bytes);
    EXPECT_FALSE(picture.has_value()) << c.name;
  }
  EXPECT_NE(decode_reference_image(png_header_only(9000, 100)).error().message.find("8192"), std::string::npos);
}

TEST(ReferenceImage, ShrinkingAveragesAreas) {
  // 4 x 1: black, white, black, white to 2 x 1: two mid greys.
  const Bytes rgba = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
  EXPECT_EQ(resample_rgba(rgba, 4, 1, 2, 1), (Bytes{128, 128, 128, 255, 128, 128, 128, 255}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
