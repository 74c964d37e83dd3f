#pragma once
// JPEG pictures from outside (reference images, library thumbnails) are
// decoded with libjpeg-turbo, which checks what it reads: the decoder built
// in for the other formats (stb_image 2.27) trusts Huffman tables and writes
// and reads past its arrays on crafted ones.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace rulka::ui {

struct JpegPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // unmultiplied, rows top to bottom; empty when only the size was read
};

// Whether the bytes begin as a JPEG file does.
bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

// The size from the header alone, so that limits are checked before any
// pixel memory is taken.
std::expected<JpegPicture, std::string> read_jpeg_size(std::span<const std::uint8_t> bytes);

// The whole picture. `working_bytes` caps the coefficients a progressive
// file keeps until its last scan (a baseline file needs a few rows only). A
// file that ends early is refused, not shown half grey.
std::expected<JpegPicture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t working_bytes);

}  // namespace rulka::ui
