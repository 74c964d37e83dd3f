#pragma once
// JPEG pictures from outside (reference images, library thumbnails) are
// decoded with libjpeg-turbo, which checks what it reads: the decoder built
// in for the other formats (stb_image 2.27) trusts Huffman tables and writes
// and reads past its arrays on crafted ones.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "rulka/ui/base/reference_image.hpp"

namespace rulka::ui {

// Whether the bytes begin as a JPEG file does.
bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

// The size from the header alone (no pixels), so that limits are checked
// before any pixel memory is taken.
std::expected<RgbaPicture, std::string> read_jpeg_size(std::span<const std::uint8_t> bytes);

// The whole picture. `working_bytes` caps the coefficients a progressive
// file keeps until its last scan (a baseline file needs a few rows only). A
// file that ends early is refused, not shown half grey.
std::expected<RgbaPicture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t working_bytes);

}  // namespace rulka::ui
