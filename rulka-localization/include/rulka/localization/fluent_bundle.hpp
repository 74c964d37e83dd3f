#pragma once

// A Fluent message bundle for English (en-US) and the formatter of its
// patterns.
//
// Messages and terms share one name space (a term is entered under its name
// without the leading "-"); the first entry of a name wins and every later
// one is reported. Formatting never fails as a whole: each problem (missing
// argument, missing message, cyclic reference, too many placeables, ...) is
// recorded and the failed placeable is written as a fallback in braces, such
// as "{$count}" or "{menu-file}". Placeables are never wrapped in Unicode
// isolation marks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rulka/localization/fluent_syntax.hpp"
#include "rulka/localization/message_arguments.hpp"

namespace rulka::fluent {

// ---- numbers and plural rules ----------------------------------------------

// Options of a formatted number; the defaults print the shortest text that
// reads back to the same 64-bit float, without exponent and grouping.
struct NumberOptions {
  std::uint32_t minimum_integer_digits = 1;
  std::uint32_t minimum_fraction_digits = 0;
  std::optional<std::uint32_t> maximum_fraction_digits;  // none: as many as the value needs
  bool use_grouping = false;                             // "1,000"
  bool ordinal = false;                                  // plural category by ordinal rules
};

std::string format_number(double value, const NumberOptions& options = {});

enum class PluralCategory : std::uint8_t { zero, one, two, few, many, other };

std::string_view plural_category_name(PluralCategory category);

// English plural category of a number as formatted by `format_number`
// ("1" is one, "1.0", "0" and "2" are other; ordinals: 1st one, 2nd two,
// 3rd few, everything else other).
PluralCategory english_plural_category(std::string_view formatted_number, bool ordinal);

// ---- bundle ----------------------------------------------------------------

struct EntryRef {
  std::uint32_t resource = 0;
  std::uint32_t entry = 0;
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct Bundle {
  std::vector<Resource> resources;
  std::unordered_map<std::string, EntryRef, StringHash, std::equal_to<>> entries;
};

// A name defined twice: the later entry was not added.
struct OverridingError {
  std::string id;  // as written, with "-" for terms
  std::uint32_t line = 0;
};

// "line 12: \"menu-file\" is already defined; the first definition is kept"
std::string describe(const OverridingError& error);

// Adds the messages and terms of `resource` in file order; comments are
// skipped. Returns the names that were already present.
std::vector<OverridingError> add_resource(Bundle& bundle, Resource resource);

struct MessageView {
  const Resource* resource = nullptr;
  const Message* message = nullptr;
};

// The message of that id; a term of that name does not count.
std::optional<MessageView> find_message(const Bundle& bundle, std::string_view id);

enum class FormatErrorKind : std::uint8_t {
  missing_argument,
  missing_message,
  missing_term,
  missing_attribute,
  missing_value,
  unknown_function,
  bad_function_argument,
  cyclic_reference,
  too_many_placeables,
};

struct FormatError {
  FormatErrorKind kind;
  std::string detail;  // the reference concerned, for example "$count" or "menu-file"
};

// At most this many placeables are resolved in one formatting call, nested
// references included; the rest are written as "{???}".
inline constexpr std::uint32_t kMaxPlaceables = 100;

// Formats `pattern`, which belongs to `resource` of `bundle`, with the named
// arguments (none when null). Problems are appended to `errors`.
std::string format_pattern(const Bundle& bundle, const Resource& resource, const Pattern& pattern,
                           const MessageArguments* arguments, std::vector<FormatError>& errors);

}  // namespace rulka::fluent
