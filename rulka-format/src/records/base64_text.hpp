#pragma once
// Strict standard base64 as stored picture and atlas bytes use it, with the
// reason a text is refused. Decoding itself is rulka::base64_decode.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rulka::format {

class JsonEmitter;

// Why `text` is not standard base64 with canonical "=" padding, or nullopt.
// Looks at the text only; allocates nothing for valid text.
std::optional<std::string> base64_fault(std::string_view text);

// Byte count that valid text decodes to.
std::size_t base64_decoded_size(std::string_view text);

// The bytes, or the fault's text.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64_text(std::string_view text);

// Hash text: a string value holding the base64 of `bytes`, or of `values`
// as their little-endian bytes, written in pieces of some kilobytes: the
// text of a picture or a paint atlas is never held whole while it is hashed.
void emit_base64_in_pieces(JsonEmitter& out, std::span<const std::uint8_t> bytes);
void emit_base64_in_pieces(JsonEmitter& out, std::span<const std::uint16_t> values);

}  // namespace rulka::format
