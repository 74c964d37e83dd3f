#pragma once
// Number and id text written straight into a caller's buffer, for writers
// that lay out many small records without a string append per value.
#include <cstddef>
#include <cstring>

#include "rulka/base/uuid.hpp"

namespace rulka::format {

// Room enough for any number's text as the writers below give it; they
// may write anywhere in it, past the text's end too.
inline constexpr std::size_t kJsonF32Chars = 24;
inline constexpr std::size_t kJsonF64Chars = 32;

// A number in its shortest form as append_json_f32 / append_json_f64 write
// it ("null" when not finite); returns the end of the text.
char* write_json_f32(char* at, float value);
char* write_json_f64(char* at, double value);

// Room for an id as a JSON string.
inline constexpr std::size_t kQuotedUuidChars = 38;

// An id as a JSON string, hyphenated, in lower or upper case; returns the
// end of the text.
inline char* write_quoted_uuid(char* at, const Uuid& id, bool upper_case) {
  *at++ = '"';
  at = write_uuid_text(at, id, upper_case);
  *at++ = '"';
  return at;
}

}  // namespace rulka::format
