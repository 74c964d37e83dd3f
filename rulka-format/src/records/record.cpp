/*
 * Walks one JSON value in a reader and turns it into record fields or an enumeration index, driven
 * by a table of fields or names. read_record matches an object by key and an array by position,
 * and hands each known field to a callback that has to consume its value before the walk can go
 * on. The returned mask tells the caller which fields were handed over. The first error ends the
 * walk, so the caller's record may by then be partly filled.
 */
#include "rulka/format/records/record.hpp"

namespace rulka::format {

namespace {

// Error texts, in the words every reader uses.
JsonError duplicate_field_error(JsonReader& reader, std::string_view key) {
  return reader.error("duplicate field `" + std::string(key) + "`");
}

}  // namespace

std::string missing_field_message(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// The wording depends on the table size: names a and b give "expected `a` or `b`", while a, b and
// c give "expected one of `a`, `b`, `c`".
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names) {
  std::string text = "unknown variant `" + std::string(name) + "`, ";
  switch (names.size()) {
    case 0: return text + "there are no variants";
    case 1: return text + "expected `" + std::string(names[0]) + "`";
    case 2: return text + "expected `" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    default: break;
  }
  text += "expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += '`';
    text += names[i];
    text += '`';
  }
  return text;
}

namespace detail {

namespace {

// Returns the field count when nothing matches, which the caller tests for. An empty alternate key
// means there is none, so the JSON key "" must not match it.
std::size_t find_field(const RecordShape& shape, std::string_view key) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    const FieldSpec& field = shape.fields[i];
    if (field.key == key || (!field.alternate_key.empty() && field.alternate_key == key)) return i;
  }
  return shape.fields.size();
}

}  // namespace

std::expected<FieldMask, JsonError> read_record(JsonReader& reader, const RecordShape& shape, void* context,
                                                ReadFieldFn read_field, void* unknown_context,
                                                UnknownKeyFn on_unknown_key) {
  FieldMask given = 0;
  // The mask keeps one bit for each field, so a larger table is refused before any shift by a
  // field index.
  if (shape.fields.size() > 64) return std::unexpected(reader.error("internal error: record shape too large"));
  const auto next = reader.peek();
  if (next == JsonReader::Next::Object) {
    if (auto r = reader.begin_object(shape.type_text); !r) return std::unexpected(r.error());
    while (true) {
      auto key = reader.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      const std::size_t field = find_field(shape, **key);
      if (field == shape.fields.size()) {
        if (on_unknown_key == nullptr) {
          reader.note(shape.keeps_unknown_keys ? ReadNote::Kind::KeptKey : ReadNote::Kind::SkippedKey, shape.type_text,
                      **key);
        }
        // Either way the value behind the unknown key has to be consumed, or the next call of
        // next_key would meet that value instead of a key.
        auto r = on_unknown_key ? on_unknown_key(unknown_context, **key, reader) : reader.skip_value();
        if (!r) return std::unexpected(r.error());
        continue;
      }
      // Tested before the bit is set, so the second arrival fails, also when one of the two used
      // the alternate key. The message names the main key in both cases.
      if (field_given(given, field)) return std::unexpected(duplicate_field_error(reader, shape.fields[field].key));
      given |= FieldMask{1} << field;
      if (auto r = read_field(context, field, reader); !r) return std::unexpected(r.error());
    }
    for (const FieldSpec& field : shape.fields) {
      // Runs after the whole object because keys may come in any order. Fields with another rule
      // may be absent and keep what the caller's record held.
      if (field.rule == FieldRule::Required &&
          !field_given(given, static_cast<std::size_t>(&field - shape.fields.data()))) {
        return std::unexpected(reader.error(missing_field_message(field.key)));
      }
    }
    return given;
  }
  if (next != JsonReader::Next::Array || shape.object_only) {
    return std::unexpected(reader.invalid_type_here(shape.type_text));
  }
  if (auto r = reader.begin_array(shape.type_text); !r) return std::unexpected(r.error());
  for (std::size_t field = 0; field < shape.fields.size(); ++field) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) {
      // A short array is accepted only if all remaining fields are Defaulted. The length reported
      // is the index of the first one that is not: with 2 elements, field 2 Defaulted and field 3
      // Required, the text says "invalid length 3".
      for (std::size_t rest = field; rest < shape.fields.size(); ++rest) {
        if (shape.fields[rest].rule != FieldRule::Defaulted) {
          return std::unexpected(reader.error(invalid_length_message(rest, shape.length_text)));
        }
      }
      return given;
    }
    given |= FieldMask{1} << field;
    if (auto r = read_field(context, field, reader); !r) return std::unexpected(r.error());
  }
  // One more step past the last field has to find the end of the array; a further element is an
  // error.
  auto more = reader.next_element();
  if (!more) return std::unexpected(more.error());
  if (*more) return std::unexpected(reader.error("trailing characters"));
  return given;
}

}  // namespace detail

// Accepts a plain name or an object with that name as its single key and null as its value, so
// "aces" and {"aces": null} give the same index.
std::expected<std::size_t, JsonError> read_enum(JsonReader& reader, std::span<const std::string_view> names) {
  constexpr std::string_view kExpected = "string or map";
  auto find = [&](std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return names.size();
  };
  const auto next = reader.peek();
  const std::size_t start = reader.offset();
  if (next == JsonReader::Next::String) {
    auto name = reader.read_string_view();
    if (!name) return std::unexpected(name.error());
    const std::size_t index = find(*name);
    if (index == names.size()) return std::unexpected(reader.error_at(start, unknown_variant_message(*name, names)));
    return index;
  }
  if (next != JsonReader::Next::Object) return std::unexpected(reader.invalid_type_here(kExpected));
  if (auto r = reader.begin_object(kExpected); !r) return std::unexpected(r.error());
  auto key = reader.next_key();
  if (!key) return std::unexpected(key.error());
  if (!*key) return std::unexpected(reader.error_at(start, "invalid value: map, expected map with a single key"));
  const std::size_t index = find(**key);
  // The name is checked before its value is read, so an unknown name is reported even when the
  // value is wrong too.
  if (index == names.size()) return std::unexpected(reader.error(unknown_variant_message(**key, names)));
  auto is_null = reader.try_null();
  if (!is_null) return std::unexpected(is_null.error());
  if (!*is_null) return std::unexpected(reader.invalid_type_here("unit"));
  // This call has to report the end of the object. A second key gets the same error as an object
  // with no key.
  auto end = reader.next_key();
  if (!end) return std::unexpected(end.error());
  if (*end) return std::unexpected(reader.error_at(start, "invalid value: map, expected map with a single key"));
  return index;
}

}  // namespace rulka::format
