/*
 * Reads and writes the single values that records are built from: numbers, flags, text, UUIDs and
 * collections of UUIDs. The number and UUID readers remember where the value starts, take it from
 * the reader and then check it, so an error found late still points at its beginning. The field
 * writers emit a key and then exactly one value, and so need an emitter that is inside an open
 * object. uuid_parse_failure supplies a reason once parse_uuid has refused a text, for the
 * tree-based readers as well.
 */
#include <cctype>
#include <cmath>
#include <limits>

#include "float/narrow.hpp"
#include "rulka/format/records/record.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

// The number is read at full width and narrowed only after the range check, so 256 for an 8-bit
// field is an "invalid value" and does not wrap to 0.
template <class Int>
std::expected<Int, JsonError> read_integer(JsonReader& reader, std::string_view type_name) {
  // The result is not needed. The call comes first so that the offset taken next belongs to the
  // value itself.
  reader.peek();
  const std::size_t start = reader.offset();
  auto number = reader.read_number(type_name);
  if (!number) return std::unexpected(number.error());
  auto out_of_range = [&] {
    return reader.error_at(start,
                           "invalid value: " + describe_json_number(*number) + ", expected " + std::string(type_name));
  };
  if (const auto* u = std::get_if<std::uint64_t>(&*number)) {
    // For a signed 32-bit target 2147483647 passes and 2147483648 fails. For an unsigned 64-bit
    // target this test can't fail.
    if (*u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::unexpected(out_of_range());
    return static_cast<Int>(*u);
  }
  if (const auto* i = std::get_if<std::int64_t>(&*number)) {
    // A number held as int64 is taken to be negative here, since non-negative ones are expected in
    // the uint64 branch above. An unsigned target therefore refuses it outright, and a signed one
    // needs only the lower limit checked.
    if constexpr (std::is_unsigned_v<Int>) {
      return std::unexpected(out_of_range());
    } else {
      if (*i < std::numeric_limits<Int>::min()) return std::unexpected(out_of_range());
      return static_cast<Int>(*i);
    }
  }
  // Only a double is left at this point. It is refused by type, even when it is whole, such as
  // 5.0.
  return std::unexpected(reader.error_at(
      start, "invalid type: " + describe_json_number(*number) + ", expected " + std::string(type_name)));
}

// The cast matters for bytes above 0x7F: where char is signed they are negative, and isxdigit is
// undefined for such arguments.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::expected<float, JsonError> read_f32(JsonReader& reader) {
  reader.peek();
  const std::size_t start = reader.offset();
  auto number = reader.read_number("f32");
  if (!number) return std::unexpected(number.error());
  if (const auto* u = std::get_if<std::uint64_t>(&*number)) return static_cast<float>(*u);
  if (const auto* i = std::get_if<std::int64_t>(&*number)) return static_cast<float>(*i);
  // std::get cannot throw here because both integer alternatives were ruled out above.
  if (const auto value = stored_f32(std::get<double>(*number))) return *value;
  return std::unexpected(reader.error_at(start, "invalid value: " + describe_json_number(*number) + ", expected f32"));
}

std::expected<std::uint8_t, JsonError> read_u8(JsonReader& reader) { return read_integer<std::uint8_t>(reader, "u8"); }
std::expected<std::uint32_t, JsonError> read_u32(JsonReader& reader) {
  return read_integer<std::uint32_t>(reader, "u32");
}
std::expected<std::uint64_t, JsonError> read_u64(JsonReader& reader) {
  return read_integer<std::uint64_t>(reader, "u64");
}
std::expected<std::int32_t, JsonError> read_i32(JsonReader& reader) {
  return read_integer<std::int32_t>(reader, "i32");
}
std::expected<std::int64_t, JsonError> read_i64(JsonReader& reader) {
  return read_integer<std::int64_t>(reader, "i64");
}

std::expected<bool, JsonError> read_bool(JsonReader& reader) { return reader.read_bool("a boolean"); }
std::expected<std::string, JsonError> read_text(JsonReader& reader) { return reader.read_string("a string"); }

// Names the first reason found, testing the wrapper, the characters, the hyphens, the group count
// and then the group lengths. It does not decide whether a UUID is valid and is meant for text
// that parse_uuid has already refused.
std::string uuid_parse_failure(std::string_view text) {
  std::string_view body = text;
  std::size_t offset = 0;
  if (body.starts_with("urn:uuid:")) {
    // The prefix is nine characters long. The offset remembers what was cut off so that positions
    // still count from the start of the full text.
    body.remove_prefix(9);
    offset = 9;
  } else if (body.starts_with("{")) {
    if (body.size() < 2 || !body.ends_with("}")) return "invalid format: a braced UUID must end with `}`";
    body = body.substr(1, body.size() - 2);
    offset = 1;
  }
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (is_hex(body[i]) || body[i] == '-') continue;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are added to quote it whole:
    // "é" is the two bytes C3 A9 and gives length 2.
    std::size_t length = 1;
    while (i + length < body.size() && (static_cast<unsigned char>(body[i + length]) & 0xC0) == 0x80) ++length;
    // The position counts bytes from 1 in the full text: in "{12x}" the x has i = 2 and offset 1,
    // which gives 4.
    return "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `" +
           std::string(body.substr(i, length)) + "` at " + std::to_string(offset + i + 1);
  }
  if (body.find('-') == std::string_view::npos) {
    return "invalid length: expected length 32 for simple format, found " + std::to_string(body.size());
  }
  std::vector<std::string_view> groups;
  std::size_t start = 0;
  // Cuts at each hyphen and keeps empty pieces, so "ab-" counts as two groups, the second one
  // empty.
  while (true) {
    const std::size_t dash = body.find('-', start);
    groups.push_back(body.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (groups.size() != 5) return "invalid group count: expected 5, found " + std::to_string(groups.size());
  constexpr std::size_t kGroupLengths[5] = {8, 4, 4, 4, 12};
  // Group numbers in the message start at 0, so a second group of three digits reads "group 1:
  // expected 4, found 3".
  for (std::size_t g = 0; g < 5; ++g) {
    if (groups[g].size() != kGroupLengths[g]) {
      return "invalid group length in group " + std::to_string(g) + ": expected " + std::to_string(kGroupLengths[g]) +
             ", found " + std::to_string(groups[g].size());
    }
  }
  return "invalid format";
}

std::string to_upper_uuid_string(const Uuid& id) {
  std::string text = to_string(id);
  // Digits and hyphens pass through toupper unchanged; only the letters a to f are altered.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::expected<Uuid, JsonError> read_uuid(JsonReader& reader) {
  reader.peek();
  const std::size_t start = reader.offset();
  auto text = reader.read_string_view("a formatted UUID string");
  if (!text) return std::unexpected(text.error());
  if (auto id = parse_uuid(*text)) return *id;
  return std::unexpected(reader.error_at(start, "UUID parsing failed: " + uuid_parse_failure(*text)));
}

std::expected<std::optional<Uuid>, JsonError> deserialize_optional_uuid(JsonReader& reader) {
  return read_optional(reader, read_uuid);
}

// Keeps the order of the array and any repeated ids, unlike visit_uuid_set. The first bad element
// ends the read, and the ids gathered so far are dropped.
std::expected<std::vector<Uuid>, JsonError> visit_uuid_seq(JsonReader& reader) {
  std::vector<Uuid> ids;
  auto result = read_seq(reader, [&](JsonReader& r) -> std::expected<void, JsonError> {
    auto id = read_uuid(r);
    if (!id) return std::unexpected(id.error());
    ids.push_back(*id);
    return {};
  });
  if (!result) return std::unexpected(result.error());
  return ids;
}

std::expected<IdSet, JsonError> visit_uuid_set(JsonReader& reader) {
  IdSet ids;
  auto result = read_seq(reader, [&](JsonReader& r) -> std::expected<void, JsonError> {
    auto id = read_uuid(r);
    if (!id) return std::unexpected(id.error());
    ids.insert(*id);
    return {};
  });
  if (!result) return std::unexpected(result.error());
  return ids;
}

void emit_uuid(JsonEmitter& out, const Uuid& id) { out.uuid_value(id); }

void serialize_id_field(JsonEmitter& out, std::string_view key, const Uuid& id) {
  out.key(key);
  emit_uuid(out, id);
}

// A missing id is written as null, so the key is present in either case.
void serialize_optional_id_field(JsonEmitter& out, std::string_view key, const std::optional<Uuid>& id) {
  out.key(key);
  if (id)
    emit_uuid(out, *id);
  else
    out.null_value();
}

void serialize_f32_field(JsonEmitter& out, std::string_view key, float value) {
  out.key(key);
  out.f32_value(value);
}

void serialize_u64_field(JsonEmitter& out, std::string_view key, std::uint64_t value) {
  out.key(key);
  out.u64_value(value);
}

void serialize_u32_field(JsonEmitter& out, std::string_view key, std::uint32_t value) {
  out.key(key);
  // Widening to 64 bits keeps the value, so no separate 32-bit call is needed.
  out.u64_value(value);
}

void serialize_i32_field(JsonEmitter& out, std::string_view key, std::int32_t value) {
  out.key(key);
  out.i64_value(value);
}

void serialize_bool_field(JsonEmitter& out, std::string_view key, bool value) {
  out.key(key);
  out.bool_value(value);
}

void serialize_text_field(JsonEmitter& out, std::string_view key, std::string_view value) {
  out.key(key);
  out.string_value(value);
}

void serialize_id_list_field(JsonEmitter& out, std::string_view key, std::span<const Uuid> ids) {
  out.key(key);
  // An empty list still writes an array, never null.
  out.begin_array();
  for (const Uuid& id : ids) emit_uuid(out, id);
  out.end_array();
}

void serialize_id_set_field(JsonEmitter& out, std::string_view key, const IdSet& ids) {
  out.key(key);
  out.begin_array();
  // The ids are written in the order sorted_ids gives, so the output does not depend on how the
  // set happens to iterate.
  for (const Uuid& id : sorted_ids(ids)) emit_uuid(out, id);
  out.end_array();
}

}  // namespace rulka::format
