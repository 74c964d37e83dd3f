/*
 * Turns a Fluent resource into a bundle and looks up messages in it by id. Loading is strict: a
 * syntax error or a duplicate message rejects the whole resource. Formatting is lenient: problems
 * show up in the returned text and are not reported to the caller. The tr helpers all end in
 * format_message(), differing only in the arguments they build.
 */
#include "rulka/localization/localizer.hpp"

#include <cstdio>
#include <cstdlib>

namespace rulka {

namespace {

constexpr std::string_view kOpenBracket = "\u27E6";
constexpr std::string_view kCloseBracket = "\u27E7";

// Makes a missing message visible on screen while still naming its id.
std::string bracketed(std::string_view id) {
  std::string text;
  text.reserve(id.size() + kOpenBracket.size() + kCloseBracket.size());
  text += kOpenBracket;
  text += id;
  text += kCloseBracket;
  return text;
}

std::string format_with_one_argument(const Localizer& localizer, std::string_view id, std::string_view name,
                                     MessageValue value) {
  MessageArguments arguments;
  arguments.set(std::string(name), std::move(value));
  return format_message(localizer, id, &arguments);
}

}  // namespace

// Collects all errors of a stage into one text, one per line, so they can be mended together.
// Duplicates are looked for only after the parse succeeded.
std::expected<Localizer, std::string> Localizer::from_resource(std::string_view resource_text) {
  fluent::ParseResult parsed = fluent::parse_resource(resource_text);
  if (!parsed.errors.empty()) {
    std::string message = "the embedded English Fluent resource must parse";
    for (const fluent::ParseError& error : parsed.errors) message += "\n  " + fluent::describe(error);
    return std::unexpected(std::move(message));
  }
  Localizer localizer;
  const std::vector<fluent::OverridingError> duplicates =
      fluent::add_resource(localizer.bundle, std::move(parsed.resource));
  if (!duplicates.empty()) {
    std::string message = "the English Fluent resource must not contain duplicate messages";
    for (const fluent::OverridingError& error : duplicates) message += "\n  " + fluent::describe(error);
    return std::unexpected(std::move(message));
  }
  return localizer;
}

// A bad built-in resource ends the program here, so callers always receive a filled Localizer.
Localizer Localizer::create() {
  std::expected<Localizer, std::string> localizer = from_resource(english_resource_text());
  if (!localizer) {
    std::fprintf(stderr, "%s\n", localizer.error().c_str());
    std::abort();
  }
  return std::move(*localizer);
}

std::string format_message(const Localizer& localizer, std::string_view id, const MessageArguments* arguments) {
  const auto message = fluent::find_message(localizer.bundle, id);
  // A message that has only attributes is treated like an unknown id.
  if (!message || !message->message->value) return bracketed(id);
  std::vector<fluent::FormatError> errors;  // dropped: the caller gets the partial text
  // Patterns refer to expressions by index within their own resource, so the message's resource
  // must be passed along with the bundle.
  return fluent::format_pattern(localizer.bundle, *message->resource, *message->message->value, arguments, errors);
}

std::string format_message(const Localizer& localizer, std::string_view id, const MessageArguments& arguments) {
  return format_message(localizer, id, &arguments);
}

std::string tr(const Localizer& localizer, std::string_view id) { return format_message(localizer, id, nullptr); }

std::string tr_with_number(const Localizer& localizer, std::string_view id, std::string_view name,
                           std::uint32_t value) {
  return format_with_one_argument(localizer, id, name, MessageValue(value));
}

std::string tr_with_string(const Localizer& localizer, std::string_view id, std::string_view name,
                           std::string_view value) {
  return format_with_one_argument(localizer, id, name, MessageValue(value));
}

std::string tr_or_fallback(const Localizer& localizer, std::string_view id, std::string_view fallback) {
  // The check comes first because tr() would return the bracketed id, not the fallback.
  if (has_message(localizer, id)) return tr(localizer, id);
  return std::string(fallback);
}

bool has_message(const Localizer& localizer, std::string_view id) {
  return fluent::find_message(localizer.bundle, id).has_value();
}

}  // namespace rulka
