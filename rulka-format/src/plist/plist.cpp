/*
 * Holds the integer and dictionary operations of the value tree and picks the reader for a list's
 * bytes. Entries keep insertion order and are searched linearly; DictionaryBuilder refuses a
 * repeated key before it appends. parse_plist tries binary, then XML, then ASCII, and decides
 * whose error is returned.
 */
#include "rulka/format/plist/plist.hpp"

#include <string_view>

#include "plist/parsers.hpp"

namespace rulka::format {

PlistInteger PlistInteger::from_i64(std::int64_t value) {
  if (value >= 0) return {static_cast<std::uint64_t>(value), false};
  // Negating as unsigned avoids signed overflow at -2^63, which becomes magnitude 2^63.
  return {0 - static_cast<std::uint64_t>(value), true};
}

std::optional<std::int64_t> PlistInteger::to_i64() const {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (negative) {
    // Magnitude 2^63 fits here, as -2^63, but is refused below as a positive value.
    if (magnitude > kLimit) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (magnitude >= kLimit) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

double PlistInteger::to_double() const {
  const auto value = static_cast<double>(magnitude);
  return negative ? -value : value;
}

const PlistValue* PlistDictionary::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

PlistValue* PlistDictionary::find(std::string_view key) {
  for (auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

void PlistDictionary::insert(std::string key, PlistValue value) {
  if (PlistValue* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

// The key must be new: after a repeat, find would still return the earlier entry.
void PlistDictionary::append(std::string key, PlistValue value) {
  entries_.emplace_back(std::move(key), std::move(value));
}

bool DictionaryBuilder::add(std::string key, PlistValue value) {
  if (dictionary.size() < kIndexFrom) {
    if (dictionary.find(key) != nullptr) return false;
  } else {
    if (keys_.empty()) {
      // The add that finds 16 entries copies their keys into the set; later adds find it filled.
      for (const auto& entry : dictionary.entries()) keys_.insert(entry.first);
    }
    if (!keys_.insert(key).second) return false;
  }
  dictionary.append(std::move(key), std::move(value));
  return true;
}

std::expected<PlistValue, PlistError> parse_plist(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kBinaryMagic = "bplist00";
  if (bytes.size() >= kBinaryMagic.size() &&
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kBinaryMagic.size()) == kBinaryMagic) {
    return parse_binary_plist(bytes);
  }
  bool saw_element = false;
  auto xml = parse_xml_plist_detail(bytes, saw_element);
  // Once an element was seen, the XML error stands and ASCII is not tried.
  if (xml || saw_element) return xml;
  auto ascii = parse_ascii_plist(bytes);
  if (ascii) return ascii;
  // Neither form: text that opens with markup was most likely meant as XML,
  // and its error says more.
  std::size_t first = 0;
  while (first < bytes.size() &&
         (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\n' || bytes[first] == '\r')) {
    ++first;
  }
  // Text starting with "<?" gets the XML error; "<*" or a lone "<" gets the ASCII one.
  if (first < bytes.size() && bytes[first] == '<' && first + 1 < bytes.size() && bytes[first + 1] != '*') return xml;
  return ascii;
}

}  // namespace rulka::format
