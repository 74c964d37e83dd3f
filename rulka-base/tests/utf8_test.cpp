#include "rulka/base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(Utf8WithReplacements, EachMaximalInvalidSubpartBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
      {"a\x80"
       "b",
       "a" + r + "b"},      // a lone continuation byte
      {"\xF5\x80", r + r},  // no sequence starts with F5
      {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
      {"caf\xE9", "caf" + r},
      {"\xE2\x82", r},
      {"\xE2\x82"
       "A",
       r + "A"},
      {"\xED\xA0\x80", r + r + r},          // a surrogate is no scalar value
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xC0\xAF", r + r},                  // overlong
      {"\xF0\x9F\x98", r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_with_replacements(c.in), c.want) << c.in;
    // The code points read the same way: written back they give the same text.
    std::string written;
    for (char32_t cp : utf8_code_points(c.in)) append_utf8(written, cp);
    EXPECT_EQ(written, c.want) << c.in;
  }
  EXPECT_EQ(utf8_code_points("+\xC3\xA9\xF0\x9F\x98\x80"), (std::u32string{U'+', U'\u00E9', U'\U0001F600'}));
}

TEST(EscapeControlCharacters, TerminalSequencesFromFilesPrintVisibly) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain \xC3\xA9 text\nnext", "plain \xC3\xA9 text\nnext"},
      // An OSC title sequence and a screen clear.
      {"\x1B]0;owned\x07\x1B[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
      {"tab\tcr\rdel\x7F", "tab\\x09cr\\x0Ddel\\x7F"},
      // C1 CSI as a character, and as a lone byte (which is no UTF-8).
      {"\xC2\x9B"
       "2J",
       "\\u009B2J"},
      {"\x9B"
       "2J",
       "\xEF\xBF\xBD"
       "2J"},
      {std::string("nul\0end", 7), "nul\\x00end"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_control_characters(c.in), c.want) << c.in;
}

TEST(ProposedFileStem, TitlesAndNamesCannotChooseTheFolderOrReplayEscapes) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"My Mug", "My Mug"}, {"/x/owned", "_x_owned"}, {"..\\..\\up", "_.._up"},           {"..hidden", "hidden"},
      {" . ", "Untitled"},  {"", "Untitled"},         {"\x1B]0;t\x07name", "_]0;t_name"}, {"trail. ", "trail"},
  };
  for (const Case& c : cases) EXPECT_EQ(proposed_file_stem(c.in, "Untitled"), c.want) << c.in;
  // 300 bytes of two-byte letters are cut on a character boundary.
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "\xC3\xA9";
  const std::string cut = proposed_file_stem(long_name, "Untitled");
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_EQ(utf8_with_replacements(cut), cut);
  EXPECT_EQ(proposed_file_stem("a" + long_name, "Untitled").size(), 199u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
