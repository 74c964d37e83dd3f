#pragma once
// Stored records: the shared rules of every record's JSON form.
//
// Reading. A record is a JSON object (members in any order; unknown keys
// skipped whatever they hold, and noted on the reader; a key given twice is an error at its second
// occurrence; missing required keys reported in declaration order) or a JSON
// array of its fields in declaration order (trailing defaulted fields may be
// left off; more elements than fields is an error). The caller describes the
// record with a RecordShape and reads each field's value in a callback;
// fields it does not see keep whatever the caller initialised them to.
//
// Writing. Every record is emitted through a JsonEmitter, field by field in
// declaration order, by the field writers below (serialize_*_field). The same
// calls build the sorted value tree a file stores or stream the text the
// project hash reads.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/format/json/emitter.hpp"
#include "rulka/format/json/reader.hpp"

namespace rulka::format {

enum class FieldRule : std::uint8_t {
  Required,     // a missing key, and an array ending before it, are errors
  Defaulted,    // both take the default
  KeyOptional,  // a missing key takes the default; the array must hold it
};

struct FieldSpec {
  std::string_view key;
  FieldRule rule = FieldRule::Required;
  std::string_view alternate_key = {};  // a second accepted spelling
};

struct RecordShape {
  std::string_view type_text;    // "struct Face": expected, for a wrong JSON type
  std::string_view length_text;  // "struct Face with 5 elements": for a short array
  std::span<const FieldSpec> fields;
  bool object_only = false;  // refuse the array form
  // A save over the package keeps this record's unknown keys (the levels of
  // the manifest itself): each is noted on the reader as ReadNote::Kind::
  // KeptKey, any other record's as SkippedKey. A read with its own
  // on_unknown_key notes what it passes over itself.
  bool keeps_unknown_keys = false;
};

// Bit i set: field i was given.
using FieldMask = std::uint64_t;
constexpr bool field_given(FieldMask mask, std::size_t field) { return (mask >> field & 1) != 0; }

// Error texts, in the words every reader uses.
std::string missing_field_message(std::string_view key);
std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names);

namespace detail {
using ReadFieldFn = std::expected<void, JsonError> (*)(void* context, std::size_t field, JsonReader& reader);
using UnknownKeyFn = std::expected<void, JsonError> (*)(void* context, std::string_view key, JsonReader& reader);
std::expected<FieldMask, JsonError> read_record(JsonReader& reader, const RecordShape& shape, void* context,
                                                ReadFieldFn read_field, void* unknown_context,
                                                UnknownKeyFn on_unknown_key);
}  // namespace detail

// read_field(std::size_t field, JsonReader&) -> std::expected<void, JsonError>
// must consume exactly the field's value.
template <class ReadField>
std::expected<FieldMask, JsonError> read_record(JsonReader& reader, const RecordShape& shape, ReadField&& read_field) {
  return detail::read_record(
      reader, shape, &read_field,
      [](void* context, std::size_t field, JsonReader& r) { return (*static_cast<ReadField*>(context))(field, r); },
      nullptr, nullptr);
}

// As above; on_unknown_key(std::string_view key, JsonReader&) consumes the
// value of a key the shape does not know (the key view dies at the next read).
template <class ReadField, class OnUnknownKey>
std::expected<FieldMask, JsonError> read_record(JsonReader& reader, const RecordShape& shape, ReadField&& read_field,
                                                OnUnknownKey&& on_unknown_key) {
  return detail::read_record(
      reader, shape, &read_field,
      [](void* context, std::size_t field, JsonReader& r) { return (*static_cast<ReadField*>(context))(field, r); },
      &on_unknown_key,
      [](void* context, std::string_view key, JsonReader& r) {
        return (*static_cast<OnUnknownKey*>(context))(key, r);
      });
}

// A JSON array, element by element: read_element(JsonReader&) ->
// std::expected<void, JsonError>. Null and other types are errors.
template <class ReadElement>
std::expected<void, JsonError> read_seq(JsonReader& reader, ReadElement&& read_element,
                                        std::string_view expected = "a sequence") {
  if (auto r = reader.begin_array(expected); !r) return r;
  while (true) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    if (auto r = read_element(reader); !r) return r;
  }
}

// Null gives none; anything else goes to read(JsonReader&) -> expected<T>.
template <class Read>
auto read_optional(JsonReader& reader, Read&& read)
    -> std::expected<std::optional<typename std::invoke_result_t<Read&, JsonReader&>::value_type>, JsonError> {
  auto is_null = reader.try_null();
  if (!is_null) return std::unexpected(is_null.error());
  if (*is_null) return std::nullopt;
  auto value = read(reader);
  if (!value) return std::unexpected(value.error());
  return std::optional(std::move(*value));
}

// ---- value readers ---------------------------------------------------------

// Any JSON number, to the nearest double and then to the nearest float
// (beyond the float range: an infinity).
std::expected<float, JsonError> read_f32(JsonReader& reader);
// JSON integers only (no fraction, no exponent) within the type's range.
std::expected<std::uint8_t, JsonError> read_u8(JsonReader& reader);
std::expected<std::uint32_t, JsonError> read_u32(JsonReader& reader);
std::expected<std::uint64_t, JsonError> read_u64(JsonReader& reader);
std::expected<std::int32_t, JsonError> read_i32(JsonReader& reader);
std::expected<std::int64_t, JsonError> read_i64(JsonReader& reader);
std::expected<bool, JsonError> read_bool(JsonReader& reader);
std::expected<std::string, JsonError> read_text(JsonReader& reader);

// A UUID string in the 32-digit, hyphenated, braced or "urn:uuid:" form, in
// either case; other strings fail with "UUID parsing failed: <reason>".
std::expected<Uuid, JsonError> read_uuid(JsonReader& reader);
std::expected<std::optional<Uuid>, JsonError> deserialize_optional_uuid(JsonReader& reader);
std::expected<std::vector<Uuid>, JsonError> visit_uuid_seq(JsonReader& reader);
// Repeated ids fold into one.
std::expected<IdSet, JsonError> visit_uuid_set(JsonReader& reader);

// An enumeration: the variant's name as a string, or an object whose one
// member is named after the variant and holds null. Returns the index of the
// name in `names`.
std::expected<std::size_t, JsonError> read_enum(JsonReader& reader, std::span<const std::string_view> names);

// Why `text` is no UUID (the words after "UUID parsing failed: ").
std::string uuid_parse_failure(std::string_view text);
// The id as upper-case hyphenated text (mesh paths, face-coordinate keys).
std::string to_upper_uuid_string(const Uuid& id);

// ---- field writers ---------------------------------------------------------
// Each writes `key` and the value into the object being emitted.

void emit_uuid(JsonEmitter& out, const Uuid& id);
void serialize_id_field(JsonEmitter& out, std::string_view key, const Uuid& id);
void serialize_optional_id_field(JsonEmitter& out, std::string_view key,
                                 const std::optional<Uuid>& id);  // null when none
void serialize_f32_field(JsonEmitter& out, std::string_view key, float value);
void serialize_u64_field(JsonEmitter& out, std::string_view key, std::uint64_t value);
void serialize_u32_field(JsonEmitter& out, std::string_view key, std::uint32_t value);
void serialize_i32_field(JsonEmitter& out, std::string_view key, std::int32_t value);
void serialize_bool_field(JsonEmitter& out, std::string_view key, bool value);
void serialize_text_field(JsonEmitter& out, std::string_view key, std::string_view value);
void serialize_id_list_field(JsonEmitter& out, std::string_view key, std::span<const Uuid> ids);
// Sorted by id, so an unchanged set always gives the same text.
void serialize_id_set_field(JsonEmitter& out, std::string_view key, const IdSet& ids);

}  // namespace rulka::format
