// Random damage to Fluent text must never crash the parser or the formatter:
// every outcome is a resource (possibly with errors) and texts.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rulka/localization/fluent_bundle.hpp"
#include "rulka/localization/localizer.hpp"

namespace rulka::fluent {
namespace RULKA_UNITY_ID {

// Parses, adds to a bundle and formats every message and attribute.
std::size_t parse_and_format_everything(const std::string& source) {
  ParseResult parsed = parse_resource(source);
  // Errors are expected from damaged text, but each must carry a position counted from 1 and a
  // reason.
  for (const ParseError& error : parsed.errors) {
    EXPECT_GE(error.line, 1u);
    EXPECT_GE(error.column, 1u);
    EXPECT_FALSE(error.reason.empty());
  }
  Bundle bundle;
  // The list of duplicates is ignored on purpose, because copied slices can repeat ids.
  add_resource(bundle, std::move(parsed.resource));
  const MessageArguments arguments{{"count", 1}, {"name", "Box"}, {"n", 2.5}, {"axis", "X"}};
  std::size_t total = 0;
  // Reads from the bundle, since parsed.resource has been moved from. Walking the entries instead
  // of looking up ids also formats messages whose id was already taken.
  for (const Entry& entry : bundle.resources.front().entries) {
    const auto* message = std::get_if<Message>(&entry);
    if (!message) continue;
    std::vector<FormatError> errors;
    if (message->value) {
      total += format_pattern(bundle, bundle.resources.front(), *message->value, &arguments, errors).size();
    }
    for (const Attribute& attribute : message->attributes) {
      // Attributes get a null argument pointer, so formatting without arguments is exercised as
      // well.
      total += format_pattern(bundle, bundle.resources.front(), attribute.value, nullptr, errors).size();
    }
  }
  return total;
}

TEST(FluentFuzz, MutatedEnglishResourceNeverCrashes) {
  const std::string original(english_resource_text());
  const std::string alphabet = "{}[]*.-#$\"\\ \n\r\t=->:,()0123456789aZ_\x80\xE2";
  // The seed is fixed and the sequence of mt19937 is set by the standard, so a failing round can
  // be repeated. Plain remainders are used because the results of the standard distributions
  // differ between libraries.
  std::mt19937 random(20240611);
  for (int round = 0; round < 60; ++round) {
    std::string text = original;
    const int mutations = 1 + static_cast<int>(random() % 40);
    for (int m = 0; m < mutations; ++m) {
      // Adding 1 allows a position at the very end and avoids a remainder by zero once a cut has
      // emptied the text.
      const std::size_t at = random() % (text.size() + 1);
      switch (random() % 5) {
        case 0:  // delete a run
          text.erase(at, random() % 64);
          break;
        case 1:  // insert syntax characters
          // Inserts 1 to 8 characters. The iterator is made anew each time because an insertion
          // may invalidate the old one.
          for (int i = static_cast<int>(random() % 8); i >= 0; --i) {
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), alphabet[random() % alphabet.size()]);
          }
          break;
        case 2:  // overwrite one byte
          // Position at may equal the size, where there is no byte to overwrite.
          if (at < text.size()) text[at] = static_cast<char>(random() % 256);
          break;
        case 3: {  // copy a slice elsewhere
          const std::size_t from = random() % (text.size() + 1);
          text.insert(at, text.substr(from, random() % 200));
          break;
        }
        default:  // cut the text short
          // Affects only the rest of this round, as the next one starts from the original again.
          text.resize(at);
          break;
      }
    }
    parse_and_format_everything(text);
  }
}

// Whole tokens reach deeper into the grammar than random bytes would, as they often form
// half-valid messages, selections and calls.
TEST(FluentFuzz, RandomTokenSoupNeverCrashes) {
  // clang-format off
  const std::vector<std::string> tokens = {
      "msg", "-term", "= ", " ", "  ", "\n", "\r\n", "    ", "{", "}", "{ ", " }", "$count", "$name",
      "->", "[one]", "*[other]", "[0]", ".attr", "\"", "\"str\"", "\\u0041", "\\", "NUMBER(", ")", ",",
      "type: \"ordinal\"", "minimumFractionDigits: 2", "#", "## ", "### ", "text", "1.5", "-3", "msg.attr",
      "-term.attr", "other", "(", ":", "*", "[", "]", "\t", "\x01", "\xFF"};
  // clang-format on
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Between 0 and 59 tokens, so the empty text is among the inputs.
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) text += tokens[random() % tokens.size()];
    parse_and_format_everything(text);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::fluent
