/*
 * Tests how pictures from files are decoded, scaled and refused, for reference images and library
 * thumbnails. The helpers build PNG, TIFF and JPEG files in memory, some sound, some with only a
 * header, an overfull table or a missing end, and the tests hand these bytes to the decoders. A
 * reference image comes back as RGBA scaled to a longer side of 2048 or the side asked for, while
 * a thumbnail keeps its own size in the cases here. Refusals are checked for the reason they give
 * as well as for the missing picture.
 */
#include "rulka/ui/base/reference_image.hpp"

#include <gtest/gtest.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE first
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/jpeg_decode.hpp"
#include "rulka/ui/library/library_thumbnail.hpp"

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
  // Most significant byte first, as PNG stores its numbers: 13 becomes 0, 0, 0, 13.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Only the signature and the header chunk: enough for the size check,
// nothing to decode.
Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The length of the chunk data alone, without name or checksum: two sizes of 4 bytes and the 5
  // bytes added after them.
  append_be32(png, 13);
  for (char c : std::string("IHDR")) png.push_back(static_cast<std::uint8_t>(c));
  append_be32(png, width);
  append_be32(png, height);
  // 8 bits per channel, colour type 6 (RGBA), then the standard compression and filter methods and
  // no interlacing.
  png.insert(png.end(), {8, 6, 0, 0, 0});
  append_be32(png, 0);  // CRC, not checked by the decoder
  return png;
}

Bytes encode_png(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out;
  // The writer hands its output to the callback, which appends it to the vector passed as context.
  // Rows are read without padding, so rgba must hold width * height * 4 bytes.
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
  // The letters II mark little-endian order, 42 is the fixed TIFF number, and 8 is the offset of
  // the directory, which follows this header directly.
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&](std::uint16_t v) { t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  const auto u32 = [&](std::uint32_t v) {
    t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
  };
  // Must equal the number of entry calls below, as both the stored count and the pixel offset come
  // from it.
  const std::uint16_t entries = 9;
  // Header, entry count, nine entries of 12 bytes and the offset of the next directory: 8 + 2 +
  // 108 + 4 = 122, the place where the pixels start.
  const std::uint32_t pixels_at = 8 + 2 + entries * 12 + 4;
  u16(entries);
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value32) {
    u16(tag);
    u16(type);
    u32(1);
    // Type 3 is a 16-bit value, which fills only the first half of the 4-byte value field. The two
    // zero bytes keep the entry at 12 bytes; without them every later entry would shift.
    if (type == 3) {
      u16(static_cast<std::uint16_t>(value32));
      u16(0);
    } else {
      u32(value32);
    }
  };
  // TIFF wants the entries in ascending order of their tags, so a new one has to go in at its
  // place.
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, 8);  // bits per sample
  entry(259, 3, 1);  // no compression
  entry(262, 3, 1);  // black is zero
  entry(273, 4, pixels_at);
  entry(277, 3, 1);  // samples per pixel
  entry(278, 4, height);
  entry(279, 4, width * height);
  // A next directory offset of zero ends the list, so the file holds one picture.
  u32(0);
  t.insert(t.end(), std::size_t{width} * height, value);
  return t;
}

TEST(ReferenceImage, FitsInto2048KeepingTheAspect) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  // The longer side becomes 2048 and the other follows, rounded: 3 x 2 gives 2 * 2048 / 3 =
  // 1365.3, so 1365. Small pictures are scaled up as well.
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

// The fuzzer's smaller side: the same fit, to any side.
TEST(ReferenceImage, FitsIntoASmallerSideWhenAsked) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  // 300 x 100 gives 10.67, rounded up to 11. For 20000 x 10 the short side would be 0.016, but it
  // is kept at 1 so that no picture ends up without rows.
  const Case cases[] = {{300, 100, 32, 11}, {1, 1, 32, 32}, {20000, 10, 32, 1}, {10, 40, 8, 32}};
  for (const Case& c : cases) {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    reference_fit_size(c.w, c.h, w, h, 32);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
  const Bytes rgba = {255, 0, 0, 255, 0, 0, 255, 255};
  auto picture = decode_reference_image(encode_png(2, 1, rgba), 32);
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->width, 32u);
  EXPECT_EQ(picture->height, 16u);
  ASSERT_EQ(picture->pixels.size(), 32u * 16u * 4u);
  // The first and last pixels lie far from the border between red and blue, so scaling must leave
  // their colours pure.
  EXPECT_EQ((Bytes{picture->pixels.begin(), picture->pixels.begin() + 4}), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ((Bytes{picture->pixels.end() - 4, picture->pixels.end()}), (Bytes{0, 0, 255, 255}));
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
  // The last pixel of the last row, at four bytes per pixel.
  const std::uint8_t* right = &picture->pixels[(1024u * 2048u - 1) * 4];
  EXPECT_EQ((Bytes{left, left + 4}), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ((Bytes{right, right + 4}), (Bytes{0, 0, 255, 255}));
}

TEST(ReferenceImage, DecodesTiff) {
  auto picture = decode_reference_image(grey_tiff(3, 2, 200));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->width, 2048u);
  EXPECT_EQ(picture->height, 1365u);
  // One grey sample becomes three equal channels with full alpha. The picture is a single tone, so
  // scaling cannot change the value.
  EXPECT_EQ((Bytes{picture->pixels.begin(), picture->pixels.begin() + 4}), (Bytes{200, 200, 200, 255}));
}

TEST(ReferenceImage, RefusesFromTheHeaderBeforeDecoding) {
  // A decoder that trusted these headers would ask for gigabytes (and the
  // sanitizer would stop the test).
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // 9000 is over the limit of 8192 for one side. 5000 x 7000 keeps both sides within it but needs
  // 140,000,000 bytes as RGBA, more than the 134,217,728 of 128 MiB.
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
  // Each result covers one black and one white pixel: 255 / 2 = 127.5, rounded to 128. The stored
  // values are averaged as they are; averaging in linear light would come out brighter.
  EXPECT_EQ(resample_rgba(rgba, 4, 1, 2, 1), (Bytes{128, 128, 128, 255, 128, 128, 128, 255}));
}

// The space describes the rows given to the writer; the colour space inside the file is then
// chosen by jpeg_set_defaults.
struct JpegOptions {
  J_COLOR_SPACE space = JCS_RGB;
  bool progressive = false;
};

// A JPEG file of a gradient, written with libjpeg.
Bytes encode_jpeg(std::uint32_t width, std::uint32_t height, JpegOptions options = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // Has to be in place before jpeg_create_compress, which can already report errors through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates the output and sets buffer and size when compression finishes. The
  // memory then belongs to the caller, so it is copied after jpeg_finish_compress and released
  // with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.in_color_space = options.space;
  // The components and the input space must be set before jpeg_set_defaults, which derives the
  // other settings from them.
  info.input_components = options.space == JCS_GRAYSCALE ? 1 : options.space == JCS_CMYK ? 4 : 3;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  Bytes row(std::size_t{width} * static_cast<std::size_t>(info.input_components));
  for (std::uint32_t y = 0; y < height; ++y) {
    // Row y has the value y * 8 in every channel, wrapping to 0 at row 32. CMYK rows are 255
    // throughout, which means no ink in the inverted Adobe form and so decodes to white.
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = static_cast<std::uint8_t>(options.space == JCS_CMYK ? 255 : y * 8);
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

constexpr std::array<std::uint8_t, 2> kStartOfScan{0xFF, 0xDA};

// A Huffman table segment holding tables with the given total code counts
// (each spread over the sixteen lengths), their values zero.
Bytes huffman_segment(std::initializer_list<int> code_counts) {
  Bytes body;
  std::uint8_t table = 0;
  for (int codes : code_counts) {
    body.push_back(table++);  // DC tables 0, 1, ...
    for (int length = 0; length < 16; ++length) {
      // Spreads the count evenly, with the remainder going to the shortest lengths: 257 codes give
      // 17 for the first length and 16 for each of the other fifteen.
      body.push_back(static_cast<std::uint8_t>(codes / 16 + (length < codes % 16 ? 1 : 0)));
    }
    body.insert(body.end(), static_cast<std::size_t>(codes), 0);
  }
  // The length field counts its own two bytes: for 257 codes the body is 1 + 16 + 257 = 274 bytes,
  // so 276 is stored, as 1 and 20.
  const std::size_t length = body.size() + 2;
  Bytes segment = {0xFF, 0xC4, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  segment.insert(segment.end(), body.begin(), body.end());
  return segment;
}

// The JPEG with a segment put right after its start marker, where a decoder
// reads it even when asked only for the size.
Bytes with_segment_first(Bytes jpeg, const Bytes& segment) {
  // Skips the two bytes of the start marker. The JPEG was taken by value, so the caller's copy
  // stays whole for the next case.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

TEST(PicturesFromOutside, JpegFilesDecodeInEveryLayoutTheWriterMakes) {
  struct Case {
    const char* name;
    JpegOptions options;
    std::uint8_t grey_of_row_1;  // every channel, within the coding error
  };
  const Case cases[] = {
      {"colour", {JCS_RGB, false}, 8},
      {"progressive", {JCS_RGB, true}, 8},
      {"grey", {JCS_GRAYSCALE, false}, 8},
      {"Adobe CMYK without ink", {JCS_CMYK, false}, 255},
  };
  for (const Case& c : cases) {
    const Bytes jpeg = encode_jpeg(16, 8, c.options);
    const auto thumbnail = decode_library_thumbnail(jpeg);
    ASSERT_TRUE(thumbnail.has_value()) << c.name;
    EXPECT_EQ(thumbnail->width, 16u) << c.name;
    EXPECT_EQ(thumbnail->height, 8u) << c.name;
    ASSERT_EQ(thumbnail->rgba.size(), 16u * 8u * 4u) << c.name;
    // Row 1 starts after 16 pixels of 4 bytes. The gradient has the value 8 there, within 3 to
    // allow for the lossy coding.
    const std::size_t row_1 = 16 * 4;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(thumbnail->rgba[row_1 + channel], c.grey_of_row_1, 3) << c.name;
    }
    EXPECT_EQ(thumbnail->rgba[row_1 + 3], 255u) << c.name;
    const auto picture = decode_reference_image(jpeg);
    ASSERT_TRUE(picture.has_value()) << c.name;
    EXPECT_EQ(picture->width, 2048u) << c.name;
    EXPECT_EQ(picture->height, 1024u) << c.name;
  }
}

TEST(PicturesFromOutside, DamagedOrOversizedJpegFilesAreRefusedWithAReason) {
  // stb_image 2.27 wrote past its arrays on the first two (the sanitizer
  // stops the test when a decoder does).
  const Bytes jpeg = encode_jpeg(16, 8);
  // Half of the coded picture, after all of the tables.
  const Bytes big = encode_jpeg(64, 64);
  const std::size_t scan = static_cast<std::size_t>(
      std::search(big.begin(), big.end(), kStartOfScan.begin(), kStartOfScan.end()) - big.begin());
  // Without a scan marker the search returns the end, and the cut below would keep the whole file.
  ASSERT_LT(scan, big.size());
  const Bytes cut(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(scan + (big.size() - scan) / 2));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // A code stands for one byte value, so a table can have 256 at most and 257 is the first count
  // too many. In the second case a valid table of 12 codes comes first, so checking only the first
  // table is not enough.
  const Case cases[] = {
      {"table of 257 codes", with_segment_first(jpeg, huffman_segment({257}))},
      {"second table of 300 codes", with_segment_first(jpeg, huffman_segment({12, 300}))},
      {"cut short", cut},
      {"only the start marker", Bytes{0xFF, 0xD8, 0xFF}},
      {"9000 wide", encode_jpeg(9000, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(decode_library_thumbnail(c.bytes).has_value()) << c.name;
    const auto picture = decode_reference_image(c.bytes);
    ASSERT_FALSE(picture.has_value()) << c.name;
    EXPECT_FALSE(picture.error().message.empty()) << c.name;
  }
  EXPECT_NE(decode_reference_image(encode_jpeg(9000, 1)).error().message.find("8192"), std::string::npos);
  // The file cut in its picture data must be reported as ending early, not returned as a
  // half-filled picture.
  EXPECT_NE(decode_reference_image(cut).error().message.find("ends before"), std::string::npos);
}

TEST(PicturesFromOutside, AProgressiveJpegNeedingMoreThanTheWorkingBudgetIsRefused) {
  // Every coefficient of a progressive file is held until its last scan:
  // 64 x 64 blocks of brightness and two colours of 32 x 32, 128 bytes each,
  // about 0.8 MB.
  const Bytes jpeg = encode_jpeg(512, 512, {JCS_RGB, true});
  // The exact need is 4096 + 2 * 1024 = 6144 blocks of 128 bytes, or 768 KiB, which lies between
  // the two budgets tried here.
  EXPECT_TRUE(decode_jpeg(jpeg, 8u << 20).has_value());
  EXPECT_FALSE(decode_jpeg(jpeg, 512u << 10).has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
