#pragma once
// Shared pieces of the property-list readers.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "rulka/format/plist/plist.hpp"

namespace rulka::format {

// Builds a dictionary while refusing repeated keys; past a few entries the
// check goes through a hash set so a huge dictionary stays linear.
struct DictionaryBuilder {
  PlistDictionary dictionary;
  // False (and nothing added) when the key is already present.
  bool add(std::string key, PlistValue value);

 private:
  static constexpr std::size_t kIndexFrom = 16;
  std::unordered_set<std::string> keys_;
};

// `saw_element` tells whether the XML reading got as far as a first element.
std::expected<PlistValue, PlistError> parse_xml_plist_detail(std::span<const std::uint8_t> bytes, bool& saw_element);

// Decimal or 0x-hexadecimal integer text with an optional sign, surrounding
// whitespace allowed; nullopt outside -2^63 .. 2^64 - 1 or on any other text.
std::optional<PlistInteger> parse_plist_integer_text(std::string_view text);
// A real in decimal notation, or nan / inf / infinity with an optional sign.
std::optional<double> parse_plist_real_text(std::string_view text, bool allow_special = true);
// "YYYY-MM-DDTHH:MM:SSZ" to seconds since 2001-01-01T00:00:00Z.
std::optional<double> parse_plist_iso_date(std::string_view text);
// Days from 1970-01-01 to the given civil date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace rulka::format
