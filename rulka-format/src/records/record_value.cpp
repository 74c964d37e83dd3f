/*
 * Converts nodes of a JSON tree already in memory into record fields, numbers, ids and enumeration
 * indexes. read_record_value matches a node to a RecordShape and passes each member or element it
 * finds to a callback, for which the value functions further down do the conversion. They test
 * which alternative the node holds, then its content, and return an error for the first mismatch.
 * The tree is only read, and value_seq returns a view into it instead of a copy.
 */
#include <limits>

#include "float/narrow.hpp"
#include "rulka/format/records/record_value.hpp"

namespace rulka::format {
namespace {

// Declared ahead because value_integer uses this function and the next before their bodies appear.
JsonError value_invalid_type(const JsonValue& value, std::string_view expected);

std::string describe_json_value(const JsonValue& value);

// There is no reader here to ask for a place in the text, so both numbers of the error stay zero.
JsonError plain(std::string message) { return JsonError{std::move(message), 0, 0}; }

// Checks the range before narrowing. A number of the wrong size is an "invalid value", while a
// double is an "invalid type" even when it is whole, as 2.0 is.
template <class Int>
std::expected<Int, JsonError> value_integer(const JsonValue& value, std::string_view type_name) {
  auto out_of_range = [&] {
    return plain("invalid value: " + describe_json_value(value) + ", expected " + std::string(type_name));
  };
  if (const auto* u = std::get_if<std::uint64_t>(&value.value)) {
    // The limit is widened to 64 bits so that both sides of the comparison are unsigned. For a
    // 32-bit target 4294967295 passes and 4294967296 fails.
    if (*u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::unexpected(out_of_range());
    return static_cast<Int>(*u);
  }
  if (const auto* i = std::get_if<std::int64_t>(&value.value)) {
    if constexpr (std::is_unsigned_v<Int>) {
      if (*i < 0) return std::unexpected(out_of_range());
      return static_cast<Int>(*i);
    } else {
      if (*i < std::numeric_limits<Int>::min() || *i > std::numeric_limits<Int>::max()) {
        return std::unexpected(out_of_range());
      }
      return static_cast<Int>(*i);
    }
  }
  return std::unexpected(value_invalid_type(value, type_name));
}

// "null", "boolean `true`", "integer `5`", "floating point `2.0`",
// "string \"x\"", "sequence", "map".
std::string describe_json_value(const JsonValue& value) {
  // std::visit picks the overload for the alternative held. Scalars are quoted with their value,
  // but arrays and objects only by kind, so a large one adds a single word to the message.
  struct Describe {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
    std::string operator()(std::uint64_t n) const { return describe_json_number(JsonNumber{n}); }
    std::string operator()(std::int64_t n) const { return describe_json_number(JsonNumber{n}); }
    std::string operator()(double d) const { return describe_json_number(JsonNumber{d}); }
    std::string operator()(const std::string& s) const { return describe_json_string(s); }
    std::string operator()(const JsonArray&) const { return "sequence"; }
    std::string operator()(const JsonObject&) const { return "map"; }
  };
  return std::visit(Describe{}, value.value);
}

// For a node of the wrong kind. One of an accepted kind whose content does not fit is reported as
// "invalid value" instead.
JsonError value_invalid_type(const JsonValue& value, std::string_view expected) {
  return plain("invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

}  // namespace

namespace detail {

// Follows the field rules of read_record, but passes over keys without a field silently, with no
// note and no handler for them.
std::expected<FieldMask, JsonError> read_record_value(const JsonValue& value, const RecordShape& shape, void* context,
                                                      ReadFieldValueFn read_field) {
  FieldMask given = 0;
  if (shape.fields.size() > 64) return std::unexpected(plain("internal error: record shape too large"));
  if (const auto* object = std::get_if<JsonObject>(&value.value)) {
    for (const auto& [key, member] : *object) {
      std::size_t field = 0;
      // Stops at the first field whose main or alternate key matches, or at the field count when
      // there is none. The empty alternate key is ruled out first so that it never matches the key
      // "".
      while (field < shape.fields.size() && shape.fields[field].key != key &&
             (shape.fields[field].alternate_key.empty() || shape.fields[field].alternate_key != key)) {
        ++field;
      }
      if (field == shape.fields.size()) continue;
      // Two different keys can lead to the same field, the main one and the alternate one, so
      // different spellings do not prevent a duplicate.
      if (field_given(given, field)) {
        return std::unexpected(plain("duplicate field `" + std::string(shape.fields[field].key) + "`"));
      }
      given |= FieldMask{1} << field;
      if (auto r = read_field(context, field, member); !r) return std::unexpected(r.error());
    }
    for (std::size_t field = 0; field < shape.fields.size(); ++field) {
      if (shape.fields[field].rule == FieldRule::Required && !field_given(given, field)) {
        return std::unexpected(plain(missing_field_message(shape.fields[field].key)));
      }
    }
    return given;
  }
  const auto* array = std::get_if<JsonArray>(&value.value);
  // Scalars and null end up here as well as arrays, and all are refused with the type text of the
  // shape. An object_only shape refuses arrays too.
  if (array == nullptr || shape.object_only) return std::unexpected(value_invalid_type(value, shape.type_text));
  for (std::size_t field = 0; field < shape.fields.size(); ++field) {
    if (field >= array->size()) {
      // Elements may be left out at the end only where the fields are Defaulted. The length in the
      // error is the index of the first field that is not, which can be larger than the array's
      // own size.
      for (std::size_t rest = field; rest < shape.fields.size(); ++rest) {
        if (shape.fields[rest].rule != FieldRule::Defaulted) {
          return std::unexpected(plain(invalid_length_message(rest, shape.length_text)));
        }
      }
      return given;
    }
    given |= FieldMask{1} << field;
    if (auto r = read_field(context, field, (*array)[field]); !r) return std::unexpected(r.error());
  }
  // Looked at only after every field has been read, so a bad element in a known position is
  // reported first. Here the length is the full array size: 11 elements for 9 fields give "invalid
  // length 11".
  if (array->size() > shape.fields.size()) {
    return std::unexpected(plain(invalid_length_message(array->size(), "fewer elements in array")));
  }
  return given;
}

}  // namespace detail

// Integers are accepted and may be rounded: 16777217 has no exact float and becomes 16777216. A
// double goes through stored_f32, and an empty result from it becomes the error.
std::expected<float, JsonError> value_f32(const JsonValue& value) {
  if (const auto* u = std::get_if<std::uint64_t>(&value.value)) return static_cast<float>(*u);
  if (const auto* i = std::get_if<std::int64_t>(&value.value)) return static_cast<float>(*i);
  if (const auto* d = std::get_if<double>(&value.value)) {
    if (const auto stored = stored_f32(*d)) return *stored;
    return std::unexpected(plain("invalid value: " + describe_json_value(value) + ", expected f32"));
  }
  return std::unexpected(value_invalid_type(value, "f32"));
}

std::expected<std::uint32_t, JsonError> value_u32(const JsonValue& value) {
  return value_integer<std::uint32_t>(value, "u32");
}

std::expected<bool, JsonError> value_bool(const JsonValue& value) {
  if (const auto* b = std::get_if<bool>(&value.value)) return *b;
  return std::unexpected(value_invalid_type(value, "a boolean"));
}

std::expected<std::string, JsonError> value_text(const JsonValue& value) {
  if (const auto* s = std::get_if<std::string>(&value.value)) return *s;
  return std::unexpected(value_invalid_type(value, "a string"));
}

std::expected<Uuid, JsonError> value_uuid(const JsonValue& value) {
  const auto* s = std::get_if<std::string>(&value.value);
  if (s == nullptr) return std::unexpected(value_invalid_type(value, "a formatted UUID string"));
  // The parser gives no reason when it refuses, so the text is examined a second time to find one
  // for the message.
  if (auto id = parse_uuid(*s)) return *id;
  return std::unexpected(plain("UUID parsing failed: " + uuid_parse_failure(*s)));
}

std::expected<std::optional<Uuid>, JsonError> value_optional_uuid(const JsonValue& value) {
  // Null is a success that holds no id; the error side is kept for values that are neither null
  // nor a readable UUID.
  if (value.is_null()) return std::nullopt;
  auto id = value_uuid(value);
  if (!id) return std::unexpected(id.error());
  return std::optional(*id);
}

// The span points into the array inside value, so value has to outlive it and must not be changed
// while it is in use.
std::expected<std::span<const JsonValue>, JsonError> value_seq(const JsonValue& value, std::string_view expected) {
  if (const auto* array = std::get_if<JsonArray>(&value.value)) return std::span<const JsonValue>(*array);
  return std::unexpected(value_invalid_type(value, expected));
}

std::expected<IdSet, JsonError> value_uuid_set(const JsonValue& value) {
  auto elements = value_seq(value);
  if (!elements) return std::unexpected(elements.error());
  IdSet ids;
  for (const JsonValue& element : *elements) {
    auto id = value_uuid(element);
    if (!id) return std::unexpected(id.error());
    // The result of the insertion is ignored, so an id listed twice is no error.
    ids.insert(*id);
  }
  return ids;
}

// Takes a name as a string or as the only key of an object whose member is null, the same two
// forms that read_enum takes from text.
std::expected<std::size_t, JsonError> value_enum(const JsonValue& value, std::span<const std::string_view> names) {
  auto find = [&](std::string_view name) -> std::expected<std::size_t, JsonError> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return std::unexpected(plain(unknown_variant_message(name, names)));
  };
  if (const auto* s = std::get_if<std::string>(&value.value)) return find(*s);
  const auto* object = std::get_if<JsonObject>(&value.value);
  if (object == nullptr) return std::unexpected(value_invalid_type(value, "string or map"));
  // Has to come before begin() is dereferenced, since an empty object has no first member.
  if (object->size() != 1) return std::unexpected(plain("invalid value: map, expected map with a single key"));
  const auto& [name, member] = *object->begin();
  auto index = find(name);
  // An unknown name is reported before the member is looked at, so it wins when both are wrong.
  if (!index) return index;
  if (!member.is_null()) return std::unexpected(value_invalid_type(member, "unit"));
  return index;
}

}  // namespace rulka::format
