#pragma once
// The image decoder we build in (stb_image 2.27, Debian's) trusts the code
// counts of a JPEG Huffman table: a table that lists more than 256 codes
// writes past the decoder's arrays. Pictures from outside are checked here
// before the decoder sees them.
#include <cstdint>
#include <span>

namespace rulka::ui {

// False when a Huffman table segment the decoder could read anywhere in the
// bytes lists more than 256 codes; true for anything else, JPEG or not.
bool jpeg_huffman_tables_fit(std::span<const std::uint8_t> bytes);

}  // namespace rulka::ui
