#pragma once

// The English localiser: every visible text of the program is a message id
// looked up here, optionally with named arguments.
//
//   Localizer localizer = Localizer::create();
//   tr(localizer, "menu-file");                                   // "File"
//   tr_with_number(localizer, "menu-grid-subdivision", "subdivision", 4);
//   format_message(localizer, "csg-target-cutter",
//                  MessageArguments{{"target", "Box"}, {"cutter", "Cylinder"}});
//
// A missing id (or a message without a value) renders as the id between
// U+27E6 and U+27E7, for example "⟦menu-nothing⟧". Formatting errors never
// reach the caller: the partly formatted text is returned, with the failed
// placeable written in braces ("{$count}"). Placeables are never wrapped in
// Unicode isolation marks.
//
// A Localizer is immutable after it is built and may be used from one thread
// at a time; building one parses the embedded resource (about 100 KB), so the
// interface keeps one for its whole life.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "rulka/localization/fluent_bundle.hpp"
#include "rulka/localization/message_arguments.hpp"

namespace rulka {

struct Localizer {
  // The en-US bundle holding the parsed English resource.
  fluent::Bundle bundle;

  // The localiser of the embedded English resource. A resource that does not
  // parse, or that defines a name twice, is a fault of the build: the
  // program stops with a message naming every error.
  static Localizer create();

  // A localiser of the given resource text; the error text lists every
  // syntax error or repeated name, one per line.
  static std::expected<Localizer, std::string> from_resource(std::string_view resource_text);
};

// The message formatted with the arguments (none when null), or the
// bracketed id when there is no such message or it has no value.
std::string format_message(const Localizer& localizer, std::string_view id,
                           const MessageArguments* arguments = nullptr);
std::string format_message(const Localizer& localizer, std::string_view id, const MessageArguments& arguments);

// The message without arguments.
std::string tr(const Localizer& localizer, std::string_view id);

// The message with one number argument.
std::string tr_with_number(const Localizer& localizer, std::string_view id, std::string_view name, std::uint32_t value);

// The message with one text argument.
std::string tr_with_string(const Localizer& localizer, std::string_view id, std::string_view name,
                           std::string_view value);

// `tr` of the id when the bundle has a message of that id (with or without a
// value), else the fallback unchanged.
std::string tr_or_fallback(const Localizer& localizer, std::string_view id, std::string_view fallback);

// Whether the bundle has a message (not a term) of that id.
bool has_message(const Localizer& localizer, std::string_view id);

// The embedded English resource (Fluent syntax, UTF-8, CR LF line ends).
std::string_view english_resource_text();

}  // namespace rulka
