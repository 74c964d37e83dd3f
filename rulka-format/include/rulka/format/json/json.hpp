#pragma once
// Strict JSON text for stored records: the error type of every JSON read, the
// compact printer of value trees, and parsing a whole text into a tree.
//
// The value tree is rulka::JsonValue: objects keep their members sorted by
// key bytes, numbers keep their kind (non-negative integer, negative integer,
// 64-bit float). Printed text has no whitespace; a float is the shortest
// decimal text that reads back to the same double, always with a fraction or
// an exponent ("1.0", "0.10000000149011612", "1e20"); a NaN or an infinity
// prints as null.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "rulka/core/document/json_value.hpp"

namespace rulka::format {

// Deepest nesting of arrays and objects a reader accepts.
inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonError {
  std::string message;
  std::size_t line = 0;    // 1-based; 0 when the error has no place in a text
  std::size_t column = 0;  // 1-based byte column
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// The message with " at line L column C" when it has a place.
std::string json_error_text(const JsonError& error);

// Whole text to a tree: one value, surrounded by whitespace only.
std::expected<JsonValue, JsonError> parse_json(std::string_view text);

// Compact text of a tree.
std::string print_json(const JsonValue& value);
void append_json(std::string& out, const JsonValue& value);

// Number and string texts as the printer writes them. A 32-bit float gets its
// own shortest text ("0.1"); widened to double it would print as
// "0.10000000149011612". Non-finite values give "null".
std::string format_json_f64(double value);
std::string format_json_f32(float value);
void append_json_f64(std::string& out, double value);
void append_json_f32(std::string& out, float value);
void append_json_string(std::string& out, std::string_view text);

}  // namespace rulka::format
