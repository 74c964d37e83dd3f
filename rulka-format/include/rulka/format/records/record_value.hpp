#pragma once
// Reading stored records from an already parsed value tree (the editor-state
// path), with the rules and texts of the text readers in record.hpp. Errors
// have no line or column. Differences that come from the tree: an array with
// more elements than fields is an invalid-length error naming its length, an
// enumeration of the wrong type expects "string or map", and an object
// standing for an enumeration must hold exactly one member.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rulka/format/records/record.hpp"

namespace rulka::format {

namespace detail {
using ReadFieldValueFn = std::expected<void, JsonError> (*)(void* context, std::size_t field, const JsonValue& value);
std::expected<FieldMask, JsonError> read_record_value(const JsonValue& value, const RecordShape& shape, void* context,
                                                      ReadFieldValueFn read_field);
}  // namespace detail

// read_field(std::size_t field, const JsonValue&) -> std::expected<void, JsonError>.
// Members the shape does not know are ignored.
template <class ReadField>
std::expected<FieldMask, JsonError> read_record_value(const JsonValue& value, const RecordShape& shape,
                                                      ReadField&& read_field) {
  return detail::read_record_value(value, shape, &read_field, [](void* context, std::size_t field, const JsonValue& v) {
    return (*static_cast<ReadField*>(context))(field, v);
  });
}

std::expected<float, JsonError> value_f32(const JsonValue& value);
std::expected<std::uint32_t, JsonError> value_u32(const JsonValue& value);
std::expected<bool, JsonError> value_bool(const JsonValue& value);
std::expected<std::string, JsonError> value_text(const JsonValue& value);
std::expected<Uuid, JsonError> value_uuid(const JsonValue& value);
std::expected<std::optional<Uuid>, JsonError> value_optional_uuid(const JsonValue& value);  // null: none
std::expected<IdSet, JsonError> value_uuid_set(const JsonValue& value);
std::expected<std::size_t, JsonError> value_enum(const JsonValue& value, std::span<const std::string_view> names);

// The elements of an array value; anything else is an invalid-type error.
std::expected<std::span<const JsonValue>, JsonError> value_seq(const JsonValue& value,
                                                               std::string_view expected = "a sequence");

}  // namespace rulka::format
