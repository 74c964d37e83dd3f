#pragma once
// Property lists: a value tree of dictionaries (string keys in insertion
// order), arrays, strings, reals, integers, booleans, data, dates and
// identifiers (UIDs of the binary form).
//
// parse_plist reads the binary form ("bplist00") when the bytes start with
// its magic, XML otherwise, and the old-style ASCII (OpenStep) form when the
// XML reading fails before its first element. write_binary_plist writes the
// binary form.
//
// Readers treat their input as hostile: nesting is limited to
// kMaxPlistDepth, a binary object that contains itself is refused, every
// count and offset is checked against the input before anything is sized
// from it, and the total a binary list may expand to through shared objects
// is bounded by its size. A key given twice in one dictionary is refused.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace rulka::format {

inline constexpr std::size_t kMaxPlistDepth = 128;

struct PlistValue;

// An integer of the property-list range, -2^63 .. 2^64 - 1.
struct PlistInteger {
  std::uint64_t magnitude = 0;
  bool negative = false;  // then magnitude is 1 .. 2^63

  static PlistInteger from_i64(std::int64_t value);
  static PlistInteger from_u64(std::uint64_t value) { return {value, false}; }
  std::optional<std::int64_t> to_i64() const;
  double to_double() const;
  friend bool operator==(const PlistInteger&, const PlistInteger&) = default;
};

struct PlistData {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const PlistData&, const PlistData&) = default;
};

// Seconds since 2001-01-01T00:00:00Z.
struct PlistDate {
  double seconds = 0;
  friend bool operator==(const PlistDate&, const PlistDate&) = default;
};

struct PlistUid {
  std::uint64_t value = 0;
  friend bool operator==(const PlistUid&, const PlistUid&) = default;
};

using PlistArray = std::vector<PlistValue>;

class PlistDictionary {
 public:
  using Entry = std::pair<std::string, PlistValue>;

  std::size_t size() const;
  bool empty() const;
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries() { return entries_; }

  const PlistValue* find(std::string_view key) const;
  PlistValue* find(std::string_view key);
  // Replaces the value of an existing key in place; otherwise appends.
  void insert(std::string key, PlistValue value);
  // Appends without looking for the key (the caller knows it is new).
  void append(std::string key, PlistValue value);

  friend bool operator==(const PlistDictionary&, const PlistDictionary&);

 private:
  std::vector<Entry> entries_;
};

struct PlistValue {
  std::variant<PlistDictionary, PlistArray, std::string, double, PlistInteger, bool, PlistData, PlistDate, PlistUid>
      value;

  PlistValue() = default;
  PlistValue(PlistDictionary v) : value(std::move(v)) {}
  PlistValue(PlistArray v) : value(std::move(v)) {}
  PlistValue(std::string v) : value(std::move(v)) {}
  PlistValue(const char* v) : value(std::string(v)) {}
  PlistValue(double v) : value(v) {}
  PlistValue(PlistInteger v) : value(v) {}
  PlistValue(bool v) : value(v) {}
  PlistValue(PlistData v) : value(std::move(v)) {}
  PlistValue(PlistDate v) : value(v) {}
  PlistValue(PlistUid v) : value(v) {}

  friend bool operator==(const PlistValue&, const PlistValue&) = default;
};

inline bool operator==(const PlistDictionary& a, const PlistDictionary& b) { return a.entries_ == b.entries_; }
inline std::size_t PlistDictionary::size() const { return entries_.size(); }
inline bool PlistDictionary::empty() const { return entries_.empty(); }

struct PlistError {
  std::string description;
  friend bool operator==(const PlistError&, const PlistError&) = default;
};

std::expected<PlistValue, PlistError> parse_plist(std::span<const std::uint8_t> bytes);
std::expected<PlistValue, PlistError> parse_binary_plist(std::span<const std::uint8_t> bytes);
std::expected<PlistValue, PlistError> parse_ascii_plist(std::span<const std::uint8_t> bytes);

// Equal strings are stored once. Fails on a tree nested deeper than
// kMaxPlistDepth or a string that is not valid UTF-8.
std::expected<std::vector<std::uint8_t>, PlistError> write_binary_plist(const PlistValue& root);
// Appends the encoding to `out` (which may already hold a header).
std::expected<void, PlistError> append_binary_plist(std::vector<std::uint8_t>& out, const PlistValue& root);

}  // namespace rulka::format
