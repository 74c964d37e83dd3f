// The English resource: its form, its ids, its arguments and its texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rulka/localization/localizer.hpp"
#include "support/test_data.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using fluent::Message;

// Built on the first call and then shared by the tests here, so the resource is not parsed again
// for each one. It lives until the program ends, which keeps the references and pointers handed
// out by resource() and messages() valid.
const Localizer& localizer() {
  static const Localizer instance = Localizer::create();
  return instance;
}

// Needs at least one resource in the bundle, since front() of an empty vector is undefined.
// Expression indexes found in a message of this resource have a meaning only in this resource's
// expressions.
const fluent::Resource& resource() { return localizer().bundle.resources.front(); }

// Keeps file order, which the id test compares. The pointers refer to entries inside the shared
// localizer and must not outlive it or be freed.
std::vector<const Message*> messages() {
  std::vector<const Message*> out;
  for (const fluent::Entry& entry : resource().entries) {
    // get_if gives null for comments and terms, so those entries drop out here.
    if (const auto* message = std::get_if<Message>(&entry)) out.push_back(message);
  }
  return out;
}

// Declared arguments: id -> names.
std::map<std::string, std::vector<std::string>> declared_arguments() {
  std::map<std::string, std::vector<std::string>> out;
  // The first word of a line is the message id and the rest are argument names. An id without
  // names makes no map entry, because out[id] is touched only once a name has been read.
  for (const std::string& line : test::read_data_lines("message_arguments.txt")) {
    std::istringstream in(line);
    std::string id, name;
    in >> id;
    while (in >> name) out[id].push_back(name);
  }
  return out;
}

// Variables referenced anywhere in a pattern, select expressions included.
void collect_variables(const fluent::Pattern& pattern, std::set<std::string>& out, int& selects);

// Calls collect_variables for the variants of a select, which calls back here for nested
// placeables; hence the declaration ahead of both. The sets and the counter are passed by
// reference and add up over the whole walk, so a caller starts with empty ones.
void collect_expression(fluent::ExpressionIndex index, std::set<std::string>& out, int& selects) {
  const fluent::Expression& expression = resource().expressions[index];
  if (const auto* variable = std::get_if<fluent::VariableReference>(&expression)) out.insert(variable->id);
  if (const auto* select = std::get_if<fluent::SelectExpression>(&expression)) {
    ++selects;
    // The selector is visited too. A variable that only chooses the variant, and is never printed,
    // therefore still counts as used.
    collect_expression(select->selector, out, selects);
    for (const fluent::Variant& variant : select->variants) collect_variables(variant.value, out, selects);
  }
}

// Plain text elements hold no variables. For a placeable, element.expression is an index and not
// the expression itself.
void collect_variables(const fluent::Pattern& pattern, std::set<std::string>& out, int& selects) {
  for (const fluent::PatternElement& element : pattern.elements) {
    if (element.is_placeable) collect_expression(element.expression, out, selects);
  }
}

// Gives the same number to all names, so a message with several arguments shows that value in each
// place.
MessageArguments sample_arguments(const std::vector<std::string>& names, double value) {
  MessageArguments arguments;
  for (const std::string& name : names) arguments.set(name, value);
  return arguments;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Works on the raw bytes, before any parsing. The line checks use ASSERT because the next step of
// the loop computes offsets from them.
TEST(EnglishResource, FileFormIsUtf8WithCrLfLinesAndSevenSectionComments) {
  const std::string_view text = english_resource_text();
  ASSERT_GT(text.size(), 3u);
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
  // A closing line end also means that each search for a line feed in the loop below finds one.
  ASSERT_TRUE(text.ends_with("\r\n"));

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string_view::npos);
    // An empty line with a bare line feed has end equal to start. Without this check text[end - 1]
    // would read the previous line's last byte, or lie before the text when start is 0.
    ASSERT_GT(end, start) << "line after byte " << start << " ends with a bare LF";
    ASSERT_EQ(text[end - 1], '\r') << "line after byte " << start << " ends with a bare LF";
    // Leaves out both line end bytes: for "ab\r\n" at start 0, end is 3 and the length is 3 - 1 -
    // 0 = 2.
    lines.emplace_back(text.substr(start, end - 1 - start));
    start = end + 1;
  }

  int comments = 0;
  for (const std::string& line : lines) {
    // The carriage return of the line end is already cut off, so one found here stands in the
    // middle of a line.
    EXPECT_EQ(line.find('\r'), std::string::npos);
    if (line.starts_with("#")) {
      ++comments;
      // A bare "#" and the "##" and "###" forms fail here, as a space and some text must follow
      // the first sign.
      EXPECT_TRUE(line.starts_with("# ") && line.size() > 2) << line;
    }
  }
  EXPECT_EQ(comments, 7);

  // ASCII plus … — · ° ’ and nothing else.
  const std::set<std::string> allowed = {"\u2026", "\u2014", "\u00B7", "\u00B0", "\u2019"};
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // Tabs are refused along with the other control bytes below 0x20, apart from the two that
      // form line ends.
      EXPECT_TRUE(byte >= 0x20 || byte == '\r' || byte == '\n') << "control byte at " << i;
      ++i;
      continue;
    }
    // Takes the length of the UTF-8 sequence from its lead byte: "…" starts with 0xE2 and has 3
    // bytes, "·" starts with 0xC2 and has 2. A stray continuation byte counts as 2 and then fails
    // the lookup in the allowed set.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    EXPECT_TRUE(allowed.contains(std::string(text.substr(i, length)))) << "character at byte " << i;
    i += length;
  }
}

// Parses the text afresh instead of using the shared localizer, so that parse errors and duplicate
// ids are seen and reported one by one.
TEST(EnglishResource, ParsesIntoUniqueValuedMessagesWithoutTermsOrAttributes) {
  const fluent::ParseResult parsed = fluent::parse_resource(english_resource_text());
  for (const fluent::ParseError& error : parsed.errors) ADD_FAILURE() << fluent::describe(error);

  int message_count = 0;
  for (const fluent::Entry& entry : parsed.resource.entries) {
    EXPECT_FALSE(std::holds_alternative<fluent::Term>(entry));
    if (const auto* comment = std::get_if<fluent::Comment>(&entry)) {
      EXPECT_EQ(comment->level, fluent::CommentLevel::comment);
    }
    if (const auto* message = std::get_if<Message>(&entry)) {
      ++message_count;
      // The later tests dereference message->value without checking it, which holds only while
      // this expectation does.
      EXPECT_TRUE(message->value.has_value()) << message->id;
      EXPECT_TRUE(message->attributes.empty()) << message->id;
    }
  }
  EXPECT_EQ(message_count, 1666);

  fluent::Bundle bundle;
  const auto duplicates = fluent::add_resource(bundle, parsed.resource);
  for (const auto& duplicate : duplicates) ADD_FAILURE() << fluent::describe(duplicate);
  // As many bundle entries as messages counted above, so no id was lost to an earlier definition
  // of the same name.
  EXPECT_EQ(bundle.entries.size(), 1666u);
}

TEST(EnglishResource, HoldsEveryMessageIdTheProgramUsesInFileOrder) {
  const std::vector<std::string> expected = test::read_data_lines("message_ids.txt");
  // A new or removed message changes message_ids.txt, this number and the two counts in the
  // parsing test together.
  ASSERT_EQ(expected.size(), 1666u);
  std::vector<std::string> actual;
  for (const Message* message : messages()) actual.push_back(message->id);
  // Compares whole vectors, so a missing, extra, renamed or merely moved id fails.
  EXPECT_EQ(actual, expected);
}

TEST(EnglishResource, ValuesAreSingleLinesExceptTheFourSelections) {
  const std::set<std::string> multiline = {"svg-status-created", "cut-through-created", "bevel-committed-objects",
                                           "bevel-committed-faces"};
  // Id of the message that the lines being read belong to; continuation lines are charged to it.
  std::string current;
  for (std::string_view rest = english_resource_text(); !rest.empty();) {
    const std::size_t end = rest.find("\r\n");
    const std::string line(rest.substr(0, end));
    // Skips the line and its two end bytes. This relies on the last line ending with CR LF too,
    // which the file form test checks.
    rest.remove_prefix(end + 2);
    if (line.empty() || line.starts_with("#")) continue;
    // Leading space marks a continuation. The closing brace of a selection must be indented as
    // well, because a line starting in the first column is read as a new message and needs " =".
    if (line.starts_with(" ")) {
      EXPECT_TRUE(multiline.contains(current)) << "continuation line of " << current << ": " << line;
      continue;
    }
    const std::size_t equals = line.find(" =");
    ASSERT_NE(equals, std::string::npos) << line;
    current = line.substr(0, equals);
    // A value that begins on the next line leaves "id =" at the end of the line, and a selection
    // opened on the first line ends with "->". The comparison works both ways: the four listed ids
    // must open like this and no other may.
    const bool opens_select = line.ends_with(" =") || line.ends_with("->");
    EXPECT_EQ(opens_select, multiline.contains(current)) << line;
  }
}

// Compares sets, so the order of the names and repeated uses within a message do not matter.
TEST(EnglishResource, EveryMessageUsesExactlyItsDeclaredArguments) {
  const auto declared = declared_arguments();
  // Number of messages that take arguments, as ids without names are not in the map.
  EXPECT_EQ(declared.size(), 104u);
  int select_count = 0;
  for (const Message* message : messages()) {
    std::set<std::string> used;
    int selects = 0;
    collect_variables(*message->value, used, selects);
    // Counts messages and not selections, so one with two nested selections still adds 1.
    if (selects > 0) {
      ++select_count;
      EXPECT_EQ(used, std::set<std::string>{"count"}) << message->id;
    }
    const auto it = declared.find(message->id);
    // An id that is not declared must use no variables at all. Both an undeclared use and an
    // unused declaration make the sets differ.
    const std::set<std::string> expected =
        it == declared.end() ? std::set<std::string>{} : std::set<std::string>(it->second.begin(), it->second.end());
    EXPECT_EQ(used, expected) << message->id;
  }
  EXPECT_EQ(select_count, 4);
}

TEST(EnglishResource, EveryMessageFormatsWithItsArgumentsWithoutErrors) {
  const auto declared = declared_arguments();
  for (const Message* message : messages()) {
    const auto it = declared.find(message->id);
    // In English 1 falls in the plural category "one" and 2 in "other", so both kinds of variant
    // are formatted.
    for (const double value : {1.0, 2.0}) {
      const MessageArguments arguments =
          sample_arguments(it == declared.end() ? std::vector<std::string>{} : it->second, value);
      std::vector<fluent::FormatError> errors;
      const std::string text =
          fluent::format_pattern(localizer().bundle, resource(), *message->value, &arguments, errors);
      EXPECT_TRUE(errors.empty()) << message->id;
      EXPECT_FALSE(text.empty()) << message->id;
      // These brackets surround the id when tr() finds no message, as the help topic test shows
      // with a missing id.
      EXPECT_FALSE(contains(text, "\u27E6") || contains(text, "\u27E7")) << message->id;
      // A placeable that fails is written as its source in braces, such as "{$count}", so a brace
      // in the result points to an unresolved reference.
      EXPECT_FALSE(contains(text, "{") || contains(text, "}")) << message->id << ": " << text;
      // Unicode isolation marks, which Fluent formatters may put around inserted values, must not
      // reach the interface.
      EXPECT_FALSE(contains(text, "\u2068") || contains(text, "\u2069")) << message->id;
      // Looking the message up by id must give the same text as formatting its pattern directly.
      EXPECT_EQ(text, format_message(localizer(), message->id, arguments)) << message->id;
    }
  }
}

// Zero is tested beside 1 and 2 because English words it like the plural: "0 objects", with only 1
// taking the singular.
TEST(EnglishResource, PluralMessagesChooseOneAndOther) {
  struct Case {
    const char* id;
    const char* one;
    const char* two;
    const char* zero;
  };
  const Case cases[] = {
      {"svg-status-created", "Imported SVG: 1 object created.", "Imported SVG: 2 objects created.",
       "Imported SVG: 0 objects created."},
      {"cut-through-created", "Cut Through committed: 1 tunnel face created.",
       "Cut Through committed: 2 tunnel faces created.", "Cut Through committed: 0 tunnel faces created."},
      {"bevel-committed-objects", "Bevel committed: 1 object updated.", "Bevel committed: 2 objects updated.",
       "Bevel committed: 0 objects updated."},
      {"bevel-committed-faces", "Bevel committed: 1 result face selected.", "Bevel committed: 2 result faces selected.",
       "Bevel committed: 0 result faces selected."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tr_with_number(localizer(), c.id, "count", 1), c.one);
    EXPECT_EQ(tr_with_number(localizer(), c.id, "count", 2), c.two);
    EXPECT_EQ(tr_with_number(localizer(), c.id, "count", 0), c.zero);
  }
}

TEST(EnglishResource, TwentyNineMessagesShowAnotherMessage) {
  int references = 0;
  for (const Message* message : messages()) {
    const auto& elements = message->value->elements;
    // Only a value that consists of one placeable and nothing else can be a plain alias. A
    // reference mixed with text is passed over and not counted.
    if (elements.size() != 1 || !elements.front().is_placeable) continue;
    // Null for the other kinds of expression, such as a string literal or a variable.
    const auto* reference = std::get_if<fluent::MessageReference>(&resource().expressions[elements.front().expression]);
    if (!reference) continue;
    ++references;
    EXPECT_TRUE(reference->attribute.empty());
    EXPECT_TRUE(message->id.starts_with("help-")) << message->id;
    // Resolves both ids separately, so the alias must show exactly the text of the message it
    // names.
    EXPECT_EQ(tr(localizer(), message->id), tr(localizer(), reference->id)) << message->id;
  }
  EXPECT_EQ(references, 29);
  EXPECT_EQ(tr(localizer(), "help-diffusePathPreview-title"), tr(localizer(), "trace-preview-title"));
  EXPECT_EQ(tr(localizer(), "help-scene-keys-title"), tr(localizer(), "scene-node-keyframes"));
  // One topic explains both the Parent and the Aim Target choices, and is
  // named after both.
  EXPECT_EQ(tr(localizer(), "help-scene-relations-title"), "Parent and Aim Target");
}

// Fluent drops blanks at the start of a value, so the space before "px" survives only inside a
// quoted literal. The test checks the text and also that it is stored as a single string literal,
// which an editor of the resource could easily undo.
TEST(EnglishResource, PixelSuffixKeepsItsLeadingSpace) {
  EXPECT_EQ(tr(localizer(), "uv-pixels"), " px");
  const auto message = fluent::find_message(localizer().bundle, "uv-pixels");
  ASSERT_TRUE(message.has_value());
  const auto& elements = message->message->value->elements;
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<fluent::StringLiteral>(resource().expressions[elements.front().expression]));
}

TEST(EnglishResource, TextsOfTheInterface) {
  const Localizer& l = localizer();
  EXPECT_EQ(tr_with_number(l, "menu-grid-subdivision", "subdivision", 4), "Grid 4 (1/4)");
  EXPECT_EQ(tr_with_number(l, "primitive-segments", "segments", 24), "24 segments");
  // The result of one message becomes a string argument of the next: level 2 is formatted first
  // and then placed into the summary as "L2".
  const std::string level = tr_with_number(l, "subdivision-level", "level", 2);
  EXPECT_EQ(tr_with_string(l, "toolbar-subdivision-summary", "level", level), "Sub-D  L2");
  EXPECT_EQ(tr_with_string(l, "toolbar-subdivision-summary", "level", tr(l, "subdivision-off")), "Sub-D  Off");
  EXPECT_EQ(tr_with_string(l, "history-undo-action", "action", tr(l, "history-transform")), "Undo Transform");
  EXPECT_EQ(tr_with_string(l, "history-redo-action", "action", tr(l, "history-transform")), "Redo Transform");
  EXPECT_EQ(format_message(l, "csg-target-cutter", MessageArguments{{"target", "Box"}, {"cutter", "Cylinder"}}),
            "Target: Box · Cutter: Cylinder");
  // 4294967295 is the largest 32-bit unsigned value. It must come out in full, neither negative
  // nor with group separators.
  EXPECT_EQ(format_message(l, "csg-subtraction-committed", MessageArguments{{"added", 4294967295u}, {"removed", 3}}),
            "CSG Subtract committed: 4294967295 faces added, 3 faces removed.");
  // Numbers handed over as strings are inserted as they are, without number formatting.
  EXPECT_EQ(format_message(l, "trace-progress-value",
                           MessageArguments{{"samples", "128"}, {"target", "256"}, {"percent", "50"}}),
            "128/256 spp · 50%");
  EXPECT_EQ(tr_with_string(l, "file-modified-title", "name", "Robot"), "Robot — Edited — Asteva: Rulka");
  EXPECT_EQ(tr_with_number(l, "timeline-new-name", "index", 3), "Animation 3");
  EXPECT_EQ(tr(l, "file-app-title"), "Asteva: Rulka");
  EXPECT_EQ(tr(l, "action-move-title"), "Transform");
  EXPECT_EQ(tr(l, "action-lathe-description"), "Draw a profile and revolve it into an object.");
  EXPECT_EQ(tr(l, "help-helpMode-title"), "Help Mode");
  EXPECT_EQ(tr(l, "help-action-extrude-title"), "Extrude");
  EXPECT_EQ(tr(l, "help-summary-heading"), "What it does");
  // The separators and numbers are joined in code here, and only the two labels come from the
  // resource.
  EXPECT_EQ(tr(l, "viewport-info-objects") + " 3 · V 24 · E 36 · " + tr(l, "viewport-info-polys") + " 18",
            "Objects 3 · V 24 · E 36 · Polys 18");
  // The run of two spaces inside the text must survive parsing.
  EXPECT_TRUE(contains(tr(l, "scene-select-visible"), "  "));
}

TEST(EnglishResource, HelpTopicsHaveAllFourTexts) {
  const std::vector<std::string> topics = test::read_data_lines("help_topics.txt");
  ASSERT_EQ(topics.size(), 161u);
  // The topics of commands carry the prefix "action-", and there are as many of them as
  // command_identifiers.txt has lines.
  EXPECT_EQ(std::count_if(topics.begin(), topics.end(), [](const std::string& t) { return t.starts_with("action-"); }),
            80);
  for (const std::string& topic : topics) {
    // A topic name is put between "help-" and the part, so "helpMode" gives "help-helpMode-title".
    // With 161 topics this checks 644 ids.
    for (const char* part : {"-title", "-summary", "-workflow", "-notes"}) {
      EXPECT_TRUE(has_message(localizer(), "help-" + topic + part)) << topic << part;
    }
  }
  for (const char* id :
       {"help-title", "help-hide", "help-summary-heading", "help-workflow-heading", "help-notes-heading"}) {
    EXPECT_TRUE(has_message(localizer(), id)) << id;
  }
  // Pins down a topic that has no text: tr() then returns the id in brackets instead of an empty
  // string.
  EXPECT_EQ(tr(localizer(), "help-action-smartPoly-title"), "\u27E6help-action-smartPoly-title\u27E7");
}

// Two passes: the first takes the listed names, whether or not they are commands, and the second
// takes the 80 commands and also demands that the unlisted ones have neither caption.
TEST(EnglishResource, CommandCaptionsExistExactlyForTheirNames) {
  const std::vector<std::string> names = test::read_data_lines("action_caption_names.txt");
  ASSERT_EQ(names.size(), 39u);
  const std::set<std::string> with_captions(names.begin(), names.end());
  for (const std::string& name : names) {
    EXPECT_TRUE(has_message(localizer(), "action-" + name + "-title")) << name;
    EXPECT_TRUE(has_message(localizer(), "action-" + name + "-description")) << name;
  }
  const std::vector<std::string> commands = test::read_data_lines("command_identifiers.txt");
  ASSERT_EQ(commands.size(), 80u);
  for (const std::string& command : commands) {
    const bool expected = with_captions.contains(command);
    // Title and description come as a pair, so a command with only one of them fails one of the
    // two checks.
    EXPECT_EQ(has_message(localizer(), "action-" + command + "-title"), expected) << command;
    EXPECT_EQ(has_message(localizer(), "action-" + command + "-description"), expected) << command;
  }
  EXPECT_EQ(tr(localizer(), "action-alignToFace-title"), "\u27E6action-alignToFace-title\u27E7");
}

// Help mode finds a control's topic by its translated hover label, so the
// labels must not collide.
TEST(EnglishResource, HelpLabelsAreDistinct) {
  std::vector<std::string> ids = test::read_data_lines("help_label_keys.txt");
  ASSERT_EQ(ids.size(), 112u);
  for (const std::string& command : test::read_data_lines("command_identifiers.txt")) {
    // A command without a description yields its own id in brackets, which still differs from the
    // others. Only real texts can collide through this line.
    ids.push_back("action-" + command + "-description");
  }
  std::map<std::string, std::string> seen;
  for (const std::string& id : ids) {
    const std::string label = tr(localizer(), id);
    // emplace keeps the first id for a label, so on a collision the iterator names the earlier
    // owner and the failure shows both ids.
    const auto [it, inserted] = seen.emplace(label, id);
    EXPECT_TRUE(inserted) << id << " and " << it->second << " share the label \"" << label << "\"";
  }
  // 112 listed keys and 80 commands make 192 labels, a size the map reaches only if none is
  // shared.
  EXPECT_EQ(seen.size(), 192u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
