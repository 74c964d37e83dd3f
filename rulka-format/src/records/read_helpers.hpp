#pragma once
// Small pieces shared by the record readers and writers of this folder.
#include <cstddef>
#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "records/store.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

// A JSON array read element by element into a list.
template <class Element, class ReadElement>
std::expected<std::vector<Element>, JsonError> read_list(JsonReader& reader, ReadElement&& read_element) {
  std::vector<Element> list;
  auto result = read_seq(reader, [&](JsonReader& r) -> std::expected<void, JsonError> {
    auto element = read_element(r);
    if (!element) return std::unexpected(std::move(element.error()));
    list.push_back(std::move(*element));
    return {};
  });
  if (!result) return std::unexpected(result.error());
  return list;
}

// An enumeration whose values are 0..names.size()-1, read by name.
template <class Enum>
std::expected<Enum, JsonError> read_named(JsonReader& reader, std::span<const std::string_view> names) {
  auto index = read_enum(reader, names);
  if (!index) return std::unexpected(index.error());
  return static_cast<Enum>(*index);
}

// The stored name of an enumeration value; a value outside the table (only
// possible from a damaged in-memory record) is written as the first name.
template <class Enum>
std::string_view name_of(Enum value, std::span<const std::string_view> names) {
  const auto index = static_cast<std::size_t>(value);
  return index < names.size() ? names[index] : names[0];
}

}  // namespace rulka::format
