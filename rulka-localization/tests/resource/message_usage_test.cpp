// Every message id that the program's code passes as a literal to the
// localiser exists in the English resource.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rulka/localization/localizer.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

// One id found in the source, with its position kept only for the failure text.
struct Use {
  std::string id;
  std::string place;  // file:line
};

// Compares ASCII ranges directly, so the result does not depend on the locale and is defined for
// negative char values.
bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Separates ids from other strings by form alone: "menu-file" passes, while "count" has no hyphen
// and "Plain text" starts with a capital. A trailing hyphen marks a prefix such as "help-" that
// code completes at run time, so it is not looked up.
bool looks_like_message_id(const std::string& text) {
  if (text.empty() || !(text[0] >= 'a' && text[0] <= 'z') || text.find('-') == std::string::npos) return false;
  for (const char c : text) {
    if (!is_identifier_char(c) && c != '-') return false;
  }
  return text.back() != '-';
}

// The first string literal among the arguments of each call of a
// localiser function, when it looks like a message id.
void collect_uses(const fs::path& file, std::vector<Use>& uses) {
  // Calls of a function whose name is not in this list are not checked, so a new localiser
  // function that takes an id belongs here.
  static const std::array<std::string, 9> functions = {"tr",
                                                       "tr_with_number",
                                                       "tr_with_string",
                                                       "tr_or_fallback",
                                                       "format_message",
                                                       "format_message_args1",
                                                       "format_message_args2",
                                                       "format_message_args3",
                                                       "show_muted_caption"};
  // A file that cannot be opened leaves the buffer empty and adds no uses. Binary mode keeps the
  // line ends unchanged.
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  for (const std::string& name : functions) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      // Rejects names that merely end alike, such as "str" or "attr" when searching for "tr".
      if (at > 0 && is_identifier_char(text[at - 1])) continue;
      std::size_t i = at + name.size();
      while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r')) ++i;
      // Also drops the hit of "tr" at the start of "tr_with_number", where an underscore follows
      // instead of a parenthesis.
      if (i >= text.size() || text[i] != '(') continue;
      // The opening parenthesis raises this to 1 and its partner brings it back to 0, which ends
      // the search. Literals inside nested parentheses are still seen.
      int depth = 0;
      for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) break;
        // Stops the search from running on into the next statement or a braced list when no
        // literal has turned up.
        if (c == ';' || c == '{') break;
        if (c == '"') {
          // Escaped quotes get no special handling. The piece cut off there ends in a backslash
          // and so is not taken for an id.
          const std::size_t end = text.find('"', i + 1);
          if (end == std::string::npos) break;
          const std::string literal = text.substr(i + 1, end - i - 1);
          if (looks_like_message_id(literal)) {
            // One more than the number of line feeds before the literal, so a call spread over
            // several lines is reported where its id stands.
            const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i), '\n');
            uses.push_back(Use{literal, file.string() + ":" + std::to_string(line)});
          }
          // Leaves after the first literal even if it is no id, so later arguments such as
          // "subdivision" are not considered.
          break;
        }
      }
    }
  }
}

TEST(MessageUsage, FindsTheFirstLiteralIdOfEachLocaliserCall) {
  const fs::path file = fs::temp_directory_path() / "rulka_message_usage_sample.cpp";
  {
    // The inner block closes the stream, which puts the text on disk before collect_uses() opens
    // the file.
    std::ofstream out(file);
    out << "auto a = tr(localizer, \"menu-file\");\n"
           "auto b = tr_with_number(l, \"menu-grid-subdivision\",\n    \"subdivision\", 4);\n"
           "auto c = format_message_args2(l, \"csg-target-cutter\", target, cutter);\n"
           "auto d = str(\"not-this\"); auto e = tr(localizer, id); auto f = attr(\"not-that\");\n"
           "auto g = tr(localizer, \"Plain text\");\n";
  }
  std::vector<Use> uses;
  collect_uses(file, uses);
  fs::remove(file);
  // Results are grouped by function name in the order of the list in collect_uses(), not by
  // position in the file. The indexes below rely on that.
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(uses[0].id, "menu-file");
  EXPECT_EQ(uses[1].id, "menu-grid-subdivision");
  EXPECT_EQ(uses[2].id, "csg-target-cutter");
  EXPECT_TRUE(uses[2].place.ends_with(":4"));
}

TEST(MessageUsage, EveryLiteralIdPassedToTheLocaliserExists) {
  const char* data = std::getenv("RULKA_TEST_DATA");
  // Without the variable the test fails instead of passing with nothing scanned.
  ASSERT_NE(data, nullptr);
  // The root lies three levels above the data directory. The check for CMakeLists.txt stops the
  // test if that layout changes, as a scan of the wrong tree could find no uses and pass.
  const fs::path root = fs::weakly_canonical(fs::path(data) / ".." / ".." / "..");
  ASSERT_TRUE(fs::exists(root / "CMakeLists.txt")) << root;
  // This module's own tests name missing ids on purpose.
  const fs::path own_tests = fs::weakly_canonical(root / "rulka-localization" / "tests");

  std::vector<Use> uses;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    // Only directories are entered, so sources lying directly in the root are not read.
    if (!top.is_directory() || name == "build" || name.starts_with(".")) continue;
    for (auto it = fs::recursive_directory_iterator(top.path()); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && (it->path().filename() == "build" || fs::weakly_canonical(it->path()) == own_tests)) {
        // Keeps the iterator from descending into this directory; continue alone would skip just
        // the entry itself.
        it.disable_recursion_pending();
        continue;
      }
      const std::string extension = it->path().extension().string();
      if (it->is_regular_file() && (extension == ".cpp" || extension == ".hpp" || extension == ".h")) {
        collect_uses(it->path(), uses);
      }
    }
  }

  const Localizer localizer = Localizer::create();
  for (const Use& use : uses) {
    EXPECT_TRUE(has_message(localizer, use.id)) << use.place << " uses \"" << use.id << "\"";
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
