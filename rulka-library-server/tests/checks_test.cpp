/*
 * Feeds hand-made JSON bodies and PNG files to the checks an upload must pass, and compares the
 * verdicts, and for thumbnails also the wording of a refusal. The PNG cases start from a good
 * image, or from one that made_png builds, and the helpers then change one part of it by byte
 * offset. Those offsets hold because a PNG starts with an 8-byte signature and a 25-byte IHDR
 * chunk, which puts the next chunk at byte 33. Checksums are recomputed unless a case is about the
 * checksum, so that a refusal comes from the part that was changed.
 */
#include "rulka/library_server/checks.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "rulka/base/codec.hpp"
#include "server_fixture.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

TEST(Checks, JsonBodies) {
  // The braces in the middle are a level too: 31 brackets and one object make 32 levels, the
  // deepest nesting accepted, and one more bracket outside makes 33.
  const std::string nested_32 = std::string(31, '[') + "{}" + std::string(31, ']');
  const std::string nested_33 = "[" + nested_32 + "]";
  EXPECT_TRUE(json_body_acceptable(R"({"a":[1,{"b":"x"}]})"));
  EXPECT_TRUE(json_body_acceptable(nested_32));
  EXPECT_FALSE(json_body_acceptable(nested_33));
  // Brackets inside strings, escaped quotes included, are not nesting.
  EXPECT_TRUE(json_body_acceptable("{\"s\":\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"}"));
  // The lengths 7 and 9 are passed because a std::string built from a plain literal would stop at
  // the NUL. That would leave a valid "{}" in the first case, and the bytes after the NUL would
  // not be tested.
  EXPECT_FALSE(json_body_acceptable(std::string("{}\0junk", 7)));
  EXPECT_FALSE(json_body_acceptable(std::string("{\"a\":\"\0\"}", 9)));
}

TEST(Checks, JsonTreeBytesOfBracketsInAString) {
  // One string of 202 characters is one value; taken for containers, its
  // brackets would come to many kilobytes.
  const std::string text = "[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]";
  EXPECT_LT(json_tree_bytes(text), 1000u);
  // The lower bound shows that the string's own length is counted: it must cost over 150 bytes
  // more than an empty string in the same array.
  EXPECT_GT(json_tree_bytes(text), json_tree_bytes("[\"\"]") + 150);
}

// Overwrites bytes of a PNG and, for the IHDR fields, its CRC too.
std::string with(std::string png, std::size_t at, std::string_view bytes, bool fix_crc = true) {
  // The replacement has the same length as what it covers, so no later offset moves. The CRC
  // covers the 4 type bytes and 13 data bytes from offset 12, and is stored at 29 to 32 with its
  // highest byte first.
  png.replace(at, bytes.size(), bytes);
  if (fix_crc) {
    const std::uint32_t crc = crc32(as_bytes(std::string_view(png).substr(12, 17)));
    for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
  }
  return png;
}

// A PNG chunk: length, type, data, CRC.
std::string chunk(std::string_view type, std::string_view data) {
  // The length counts the data alone, while the CRC covers type and data but not the length, hence
  // the substr(4). For 100 bytes of data the chunk starts with 0, 0, 0, 100 and is 112 bytes long.
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((data.size() >> shift) & 0xff));
  out += type;
  out += data;
  const std::uint32_t crc = crc32(as_bytes(std::string_view(out).substr(4)));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((crc >> shift) & 0xff));
  return out;
}

// The PNG with its image data (all IDAT chunks) replaced by `chunks`.
std::string with_image_data(const std::string& png, const std::string& chunks) {
  std::string out = png.substr(0, 33);  // signature and IHDR
  // Each step moves over length + 12 bytes: 4 of length, 4 of type, the data and 4 of CRC. The new
  // chunks go in just before IEND, so chunks such as a palette keep their place ahead of the image
  // data.
  for (std::size_t at = 33; at + 12 <= png.size();) {
    const std::size_t length = (static_cast<std::uint8_t>(png[at]) << 24) |
                               (static_cast<std::uint8_t>(png[at + 1]) << 16) |
                               (static_cast<std::uint8_t>(png[at + 2]) << 8) | static_cast<std::uint8_t>(png[at + 3]);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IEND") out += chunks;
    if (type != "IDAT") out += png.substr(at, length + 12);
    at += length + 12;
  }
  return out;
}

std::string last_byte_flipped(std::string bytes) {
  // When the bytes are a whole chunk, the last one belongs to its CRC, so length, type and data
  // stay right and only the checksum is wrong. The string must not be empty.
  bytes.back() = static_cast<char>(bytes.back() ^ 1);
  return bytes;
}

// The image data of the PNG, all IDAT chunks joined.
std::string image_data(const std::string& png) {
  std::string data;
  for (std::size_t at = 33; at + 12 <= png.size();) {
    const std::size_t length = (static_cast<std::uint8_t>(png[at]) << 24) |
                               (static_cast<std::uint8_t>(png[at + 1]) << 16) |
                               (static_cast<std::uint8_t>(png[at + 2]) << 8) | static_cast<std::uint8_t>(png[at + 3]);
    if (png.compare(at + 4, 4, "IDAT") == 0) data += png.substr(at + 8, length);
    at += length + 12;
  }
  return data;
}

TEST(Checks, Thumbnails) {
  const std::string good = test_png(320, 240);
  const auto accepted = [](const std::string& bytes) { return thumbnail_acceptable(as_bytes(bytes)); };
  EXPECT_TRUE(accepted(good));
  EXPECT_TRUE(accepted(test_png(1024, 1, 5000)));
  // Image data in several chunks is one stream.
  const std::string data = image_data(good);
  EXPECT_TRUE(accepted(with_image_data(good, chunk("IDAT", data.substr(0, 100)) + chunk("IDAT", data.substr(100)))));
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The IHDR fields sit at fixed offsets: width at 16, height at 20, bit depth at 24, colour type
  // at 25, compression at 26 and interlace at 28. Width 1025 is 0x0401, one past the accepted 1024
  // above, and height 70000 is 0x11170, which needs more than 16 bits. Cutting 12 bytes off the
  // end removes exactly the empty IEND chunk.
  const Case refused[] = {
      {"empty", ""},
      {"all zero", std::string(good.size(), '\0')},
      {"signature only", good.substr(0, 8)},
      {"no end chunk", good.substr(0, good.size() - 12)},
      {"wrong signature", with(good, 1, "J", false)},
      {"IHDR not first", with(good, 12, "IDAT", false)},
      {"bad IHDR CRC", with(good, 29, "\x01", false)},
      {"zero width", with(good, 16, std::string(4, '\0'))},
      {"width 1025", with(good, 16, std::string("\0\0\x04\x01", 4))},
      {"height 70000", with(good, 20, std::string("\0\x01\x11\x70", 4))},
      {"RGBA at 4 bits", with(good, 24, "\x04")},
      {"colour type 5", with(good, 25, "\x05")},
      {"compression 1", with(good, 26, "\x01")},
      {"interlace 2", with(good, 28, "\x02")},
      // Right header and end, anything between: the whole image is decoded.
      {"no image data", with_image_data(good, chunk("ruLa", "<html><script>alert(1)</script></html>"))},
      {"junk for image data", with_image_data(good, chunk("IDAT", std::string(4000, 'j')))},
      {"image data cut short", with_image_data(good, chunk("IDAT", image_data(good).substr(0, 600)))},
      {"image data and more", with_image_data(good, chunk("IDAT", image_data(good) + "trailing"))},
      {"bad image data CRC", with_image_data(good, last_byte_flipped(chunk("IDAT", image_data(good))))},
      {"a page between",
       good.substr(0, 33) + "<html>" + std::string(300, ' ') + "</html>" + good.substr(good.size() - 12)},
      {"a stray byte between chunks", with_image_data(good, chunk("IDAT", image_data(good)) + "x")},
      {"a text chunk with a bad CRC",
       with_image_data(good,
                       chunk("IDAT", image_data(good)) + last_byte_flipped(chunk("tEXt", std::string("a\0b", 3))))},
  };
  for (const auto& c : refused) EXPECT_FALSE(accepted(c.bytes)) << c.what;
}

// A PNG made here chunk by chunk: its IHDR, the chunks before the image
// data, and `raw` (filter bytes and rows) deflated as the image data.
std::string made_png(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
                     const std::string& before, const std::string& raw) {
  std::string ihdr;
  for (const std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<char>((v >> shift) & 0xff));
  // The three zeros are the compression, filter and interlace methods, which completes the 13
  // bytes of an IHDR.
  ihdr += std::string{static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0};
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string deflated(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                      static_cast<uLong>(raw.size()), 9),
            Z_OK);
  // compress2 has set size to the bytes it really wrote. Without the resize, the unused rest of
  // the compressBound buffer would follow the stream as extra image data.
  deflated.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + before + chunk("IDAT", deflated) +
         chunk("IEND", "");
}

TEST(Checks, ThumbnailRefusalsSayWhatIsWrong) {
  // 4 x 4 palette pixels, a byte each, every row with filter 0.
  const auto rows = [](char index) { return std::string(1, '\0') + std::string(4, index); };
  // The rows of the first image use indices 0, 1, 0, 1, which two colours cover. Those of the
  // second use 0, 1, 2, 3, so row 2 holds the first index past the palette.
  std::string indices_0_to_1, indices_up_to_3;
  for (int y = 0; y < 4; ++y) {
    indices_0_to_1 += rows(static_cast<char>(y % 2));
    indices_up_to_3 += rows(static_cast<char>(y));
  }
  const std::string two_colours = chunk("PLTE", std::string("\xff\0\0\0\xff\0", 6));
  EXPECT_EQ(thumbnail_problem(as_bytes(made_png(4, 4, 8, 3, two_colours, indices_0_to_1))), std::nullopt);
  // The same at two bits a pixel: indices packed four to a byte.
  std::string packed;
  // At two bits a pixel, a row of four is one byte: 0x1b is 00 01 10 11, and 0x11 is 00 01 00 01,
  // which stays within two colours.
  for (int y = 0; y < 4; ++y) packed += std::string(1, '\0') + (y == 2 ? "\x1b" : "\x11");  // 0,1,2,3 in row 2
  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } refused[] = {
      {"indices past the palette", made_png(4, 4, 8, 3, two_colours, indices_up_to_3),
       "palette index 2 past a palette of 2 colours"},
      {"packed indices past the palette", made_png(4, 4, 2, 3, two_colours, packed),
       "palette index 2 past a palette of 2 colours"},
      // 8 x 8 grey pixels and then megabytes of zeros in the same stream.
      {"image data longer than the image", made_png(8, 8, 8, 0, "", std::string(9 * 8 + (16 << 20), '\0')),
       "image data inflates past the image's size"},
      {"not a PNG", std::string(100, 'x'), "not a PNG"},
      {"too wide", with(test_png(), 16, std::string("\0\0\x04\x01", 4)), "1025 x 24 pixels"},
      {"a bad image data CRC", with_image_data(test_png(), last_byte_flipped(chunk("IDAT", image_data(test_png())))),
       "CRC"},
  };
  for (const auto& c : refused) {
    const auto problem = thumbnail_problem(as_bytes(c.bytes));
    // The assertion has to stop the test here, because the next line reads the message out of the
    // optional.
    ASSERT_TRUE(problem) << c.what;
    EXPECT_NE(problem->find(c.says), std::string::npos) << c.what << ": " << *problem;
    EXPECT_FALSE(thumbnail_acceptable(as_bytes(c.bytes))) << c.what;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
