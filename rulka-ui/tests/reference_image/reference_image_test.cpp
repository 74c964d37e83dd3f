/*
 * Checks that pictures from files are sized, decoded or refused as the interface expects, with the
 * input bytes built in memory. Small helpers write PNG, TIFF and JPEG data by hand or through
 * stb_image_write, and the tests pass it to decode_reference_image, which yields RGBA pixels
 * fitted to a 2048 square or an error message. Headers claiming huge sizes and JPEGs with
 * oversized Huffman tables must be turned away with an error. The Huffman cases go through
 * decode_library_thumbnail as well, since both entry points need the same guard.
 */
#include "rulka/ui/reference_image.hpp"

#include <gtest/gtest.h>

#include "internal/jpeg_tables.hpp"
#include "rulka/ui/library/library_thumbnail.hpp"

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

// Most significant byte first, the order PNG uses for its numbers: 13 becomes 00 00 00 0D.
void append_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Only the signature and the header chunk: enough for the size check,
// nothing to decode.
Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The chunk length counts the data alone, without type and CRC: 4 bytes of width, 4 of height
  // and the 5 single bytes below.
  append_be32(png, 13);
  for (char c : std::string("IHDR")) png.push_back(static_cast<std::uint8_t>(c));
  append_be32(png, width);
  append_be32(png, height);
  // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace, each 0. At four
  // bytes a pixel this decides the decoded size that the header promises.
  png.insert(png.end(), {8, 6, 0, 0, 0});
  append_be32(png, 0);  // CRC, not checked by the decoder
  return png;
}

Bytes encode_png(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(context);
        // The writer may hand over its output in several pieces, so each call appends instead of
        // replacing.
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(), static_cast<int>(width * 4));
  return out;
}

// A little-endian, uncompressed, 8-bit grey TIFF.
Bytes grey_tiff(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  // "II" marks little-endian order, 42 is the TIFF magic number, and the last four bytes place the
  // directory at offset 8, right after this header.
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&](std::uint16_t v) { t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  const auto u32 = [&](std::uint32_t v) {
    t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
  };
  const std::uint16_t entries = 9;
  // The pixels follow the directory: 8 header bytes, 2 for the entry count, 9 * 12 for the entries
  // and 4 for the next-directory offset give 122. A changed entry count must be matched by the
  // calls below.
  const std::uint32_t pixels_at = 8 + 2 + entries * 12 + 4;
  u16(entries);
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value32) {
    u16(tag);
    u16(type);
    u32(1);
    // Type 3 is a 16-bit value, which sits in the first half of the four-byte field, so two zero
    // bytes fill it up. Without them the later entries would shift.
    if (type == 3) {
      u16(static_cast<std::uint16_t>(value32));
      u16(0);
    } else {
      u32(value32);
    }
  };
  // TIFF wants the entries in ascending tag order, so a new one has to go in at its place.
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, 8);  // bits per sample
  entry(259, 3, 1);  // no compression
  entry(262, 3, 1);  // black is zero
  entry(273, 4, pixels_at);
  entry(277, 3, 1);  // samples per pixel
  entry(278, 4, height);
  entry(279, 4, width * height);
  // A next-directory offset of zero ends the chain: the file holds one picture.
  u32(0);
  t.insert(t.end(), std::size_t{width} * height, value);
  return t;
}

TEST(ReferenceImage, FitsInto2048KeepingTheAspect) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  // The longer side becomes 2048 and the other follows, rounded to whole pixels: 3 x 2 gives 2048
  // * 2 / 3 = 1365.3, so 1365. For 20000 x 10 the short side is 1.02, so 1.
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
  // The last pixel of the last row. The corners lie farthest from the colour border, so blending
  // while scaling up leaves them pure.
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
  // 5000 x 7000 passes the limit of 8192 a side, but its 5000 * 7000 * 4 = 140,000,000 bytes
  // exceed 128 MiB (134,217,728), so that row tests the second limit alone.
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
  // The message must name the side limit, so that the user learns what would fit.
  EXPECT_NE(decode_reference_image(png_header_only(9000, 100)).error().message.find("8192"), std::string::npos);
}

TEST(ReferenceImage, ShrinkingAveragesAreas) {
  // 4 x 1: black, white, black, white to 2 x 1: two mid greys.
  const Bytes rgba = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
  // Each output pixel covers one black and one white input pixel: (0 + 255) / 2 = 127.5, rounded
  // up to 128. Picking the nearest pixel would give 0 or 255.
  EXPECT_EQ(resample_rgba(rgba, 4, 1, 2, 1), (Bytes{128, 128, 128, 255, 128, 128, 128, 255}));
}

Bytes encode_jpeg(std::uint32_t width, std::uint32_t height) {
  Bytes rgb(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 5);
  Bytes out;
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, static_cast<int>(width), static_cast<int>(height), 3, rgb.data(), 90);
  return out;
}

// A Huffman table segment holding tables with the given total code counts
// (each spread over the sixteen lengths), their values zero.
Bytes huffman_segment(std::initializer_list<int> code_counts) {
  Bytes body;
  std::uint8_t table = 0;
  for (int codes : code_counts) {
    // The high half of this byte is the table class, 0 for DC, and the low half its number.
    body.push_back(table++);  // DC tables 0, 1, ...
    for (int length = 0; length < 16; ++length) {
      // Spreads the codes evenly, the remainder going to the shortest lengths: 257 gives 17 codes
      // of length 1 and 16 of each other length. A count is one byte, so 16 * 255 = 4080 is the
      // most a table can claim.
      body.push_back(static_cast<std::uint8_t>(codes / 16 + (length < codes % 16 ? 1 : 0)));
    }
    body.insert(body.end(), static_cast<std::size_t>(codes), 0);
  }
  // A JPEG segment length includes its own two bytes but not the marker. One table of 257 codes
  // gives 1 + 16 + 257 + 2 = 276.
  const std::size_t length = body.size() + 2;
  Bytes segment = {0xFF, 0xC4, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  segment.insert(segment.end(), body.begin(), body.end());
  return segment;
}

// The JPEG with a segment put right after its start marker, where the
// decoder reads it even when asked only for the size.
Bytes with_segment_first(Bytes jpeg, const Bytes& segment) {
  // Skips the two bytes of the start marker, FF D8, which must stay first.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

TEST(PicturesFromOutside, RefuseHuffmanTablesOfMoreThan256Codes) {
  // The decoder writes such a table's codes past its arrays (the sanitizer
  // stops the test when one gets through).
  const Bytes jpeg = encode_jpeg(16, 8);
  struct Case {
    const char* name;
    Bytes bytes;
    bool fits;
  };
  const Case cases[] = {
      {"as written", jpeg, true},
      {"257 codes", with_segment_first(jpeg, huffman_segment({257})), false},
      {"4080 codes", with_segment_first(jpeg, huffman_segment({4080})), false},
      {"second table of a segment", with_segment_first(jpeg, huffman_segment({12, 300})), false},
      {"appended after the end",
       [&] {
         Bytes b = jpeg;
         const Bytes segment = huffman_segment({257});
         b.insert(b.end(), segment.begin(), segment.end());
         return b;
       }(),
       false},
      {"counts cut off by the end", Bytes{0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x00, 0x00, 0x01, 0x02}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jpeg_huffman_tables_fit(c.bytes), c.fits) << c.name;
    // Rows that pass the check are not decoded here, because passing says nothing about the rest
    // of the data: the cut-off one holds no picture.
    if (c.fits) continue;
    const auto picture = decode_reference_image(c.bytes);
    ASSERT_FALSE(picture.has_value()) << c.name;
    EXPECT_EQ(picture.error().message, "damaged image: bad Huffman table") << c.name;
    EXPECT_FALSE(decode_library_thumbnail(c.bytes).has_value()) << c.name;
  }
  // 256 codes fit the arrays; the table is then refused by the decoder
  // itself or used.
  EXPECT_TRUE(jpeg_huffman_tables_fit(with_segment_first(jpeg, huffman_segment({256}))));
  const auto picture = decode_reference_image(jpeg);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 2048u);
  EXPECT_EQ(picture->height, 1024u);
  const auto thumbnail = decode_library_thumbnail(jpeg);
  ASSERT_TRUE(thumbnail.has_value());
  // Thumbnails are not scaled up: the 16 pixels stay 16, where the reference image grew to 2048.
  EXPECT_EQ(thumbnail->width, 16u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
