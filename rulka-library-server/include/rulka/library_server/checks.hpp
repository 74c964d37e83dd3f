#pragma once
// Checks on what clients send, made before anything reaches SQL.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rulka::library_server {

// Arrays and objects nest at most this deep in a JSON body; PostgreSQL
// would otherwise run out of stack on a deep one and answer with an error.
inline constexpr int kMaxJsonDepth = 32;

// Whether a JSON body may go on to the database: no NUL byte (libpq reads
// text up to the first NUL, so JSON, a NUL and junk would pass as the JSON)
// and nesting within kMaxJsonDepth. Whether it is JSON at all is left to
// the database.
bool json_body_acceptable(std::string_view text);

// About how many bytes of memory the parsed tree of a JSON text takes, a
// little more rather than less: its values, their containers' storage and
// long strings. A text of small values takes many times its own size.
std::uint64_t json_tree_bytes(std::string_view text);

// Whether a thumbnail upload is a PNG the library can show: the signature,
// an IHDR chunk first with a correct CRC, a width and height of 1 to 1024
// pixels, a valid bit depth for its colour type, compression and filter
// method 0, interlace 0 or 1, and the IEND chunk last; then libpng decodes
// the whole file, every row and every chunk's CRC, with no error or
// warning and nothing after IEND; its image data inflates to no more than
// the image, and a palette image's indices stay within its palette.
bool thumbnail_acceptable(std::span<const std::uint8_t> file);
// What is wrong with a thumbnail upload, in a few words for its refusal;
// nothing when it is acceptable.
std::optional<std::string> thumbnail_problem(std::span<const std::uint8_t> file);

}  // namespace rulka::library_server
