/*
 * Tests reading of property lists in binary, XML and old-style ASCII form, writing of the binary
 * form, and the UTF-8 check. Round trips build a value tree, write it and parse it back, while the
 * reading tests parse literal text and look up each key in the resulting dictionary. Malformed
 * binary input is assembled from BplistParts with one thing wrong at a time and goes straight to
 * parse_binary_plist; malformed text goes through parse_plist, which picks the form itself.
 * Failures come back as error values, so a refused input must yield no value, and several tests
 * also look at the error's description.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rulka/format/plist/plist.hpp"
#include "support/bplist_builder.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using testing::assemble_bplist;
using testing::bplist_array;
using testing::bplist_ascii;
using testing::bplist_dict;
using testing::BplistParts;

// The span only points into the text and copies nothing, so the text has to outlive the parse call
// it is passed to.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Builds the tree for the round-trip test, which compares with ==. NaN is absent because it does
// not equal itself; it has a test of its own.
PlistValue every_kind() {
  PlistDictionary inner;
  // "zeta" goes in before "alpha", so sorting the keys on the way out or in would show.
  inner.append("zeta", PlistValue("last key inserted first"));
  // A binary marker byte holds counts up to 14 in its low four bits, so 20 characters need the
  // extended count that follows the marker.
  inner.append("alpha", PlistValue(std::string(20, 'x')));
  PlistArray numbers;
  // The values sit at the edges of the stored widths: 255 fits one byte, 256 needs two, 65536 four
  // and 4294967296 eight. Negative numbers take eight bytes whatever their size.
  for (const auto n :
       {std::int64_t{0}, std::int64_t{255}, std::int64_t{256}, std::int64_t{65536}, std::int64_t{4294967296},
        std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    numbers.push_back(PlistInteger::from_i64(n));
  }
  // 2^64 - 1 does not fit a signed 64-bit integer, so it checks that the unsigned range keeps its
  // value instead of coming back as -1.
  numbers.push_back(PlistInteger::from_u64(18446744073709551615ull));
  numbers.push_back(0.1);
  numbers.push_back(-0.0);
  numbers.push_back(std::numeric_limits<double>::infinity());
  PlistDictionary root;
  root.append("inner", std::move(inner));
  root.append("numbers", std::move(numbers));
  // Binary lists keep non-ASCII text as UTF-16. The emoji lies beyond 16 bits and so must pass
  // through a surrogate pair and back.
  root.append("text", PlistValue("Grüße \xF0\x9F\x98\x80"));
  root.append("empty", PlistValue(""));
  root.append("flags", PlistArray{PlistValue(true), PlistValue(false)});
  root.append("data", PlistData{{0, 1, 2, 255}});
  // Dates count seconds from 2001-01-01 UTC. This one is half a second before 1970, so it covers
  // both a negative and a fractional value.
  root.append("date", PlistDate{-978307200.5});
  // 70000 is above 65535, so the uid needs more than two bytes.
  root.append("uid", PlistUid{70000});
  PlistArray many;
  // The 300 elements need a count wider than one byte, yet only the values 0 to 6 occur, so many
  // references lead to equal integers.
  for (int i = 0; i < 300; ++i) many.emplace_back(PlistInteger::from_i64(i % 7));
  root.append("many", std::move(many));
  return root;
}

TEST(BinaryPlist, RoundTripKeepsEveryKindAndKeyOrder) {
  const PlistValue root = every_kind();
  auto bytes = write_binary_plist(root);
  ASSERT_TRUE(bytes) << bytes.error().description;
  auto back = parse_plist(*bytes);
  ASSERT_TRUE(back) << back.error().description;
  EXPECT_EQ(*back, root);
  // Key order is checked by position as well, so the test does not depend on whether dictionary
  // equality looks at order.
  const auto& inner = std::get<PlistDictionary>(std::get<PlistDictionary>(back->value).find("inner")->value);
  EXPECT_EQ(inner.entries().front().first, "zeta");
}

TEST(BinaryPlist, EqualStringsAreStoredOnce) {
  // The string has 36 characters, so a thousand separate copies would take over 36,000 bytes. The
  // bound of 3,000 leaves room for one copy and a thousand short references, but not for repeats.
  PlistArray repeated(1000, PlistValue("0f0e0d0c-0b0a-4908-8706-050403020100"));
  auto bytes = write_binary_plist(PlistValue(std::move(repeated)));
  ASSERT_TRUE(bytes);
  EXPECT_LT(bytes->size(), 1000u * 3);
}

TEST(BinaryPlist, NaNSurvives) {
  auto bytes = write_binary_plist(PlistValue(std::numeric_limits<double>::quiet_NaN()));
  ASSERT_TRUE(bytes);
  auto back = parse_plist(*bytes);
  ASSERT_TRUE(back);
  // NaN compares unequal to itself, so only isnan can confirm that it came back.
  EXPECT_TRUE(std::isnan(std::get<double>(back->value)));
}

TEST(BinaryPlist, WriterRefusesBadTrees) {
  PlistValue deep = PlistArray{};
  // Each turn wraps the previous value in one more array, which takes the tree past
  // kMaxPlistDepth. The writer has to refuse it itself, without waiting for a reader to do so.
  for (std::size_t i = 0; i < kMaxPlistDepth + 5; ++i) deep = PlistValue(PlistArray{std::move(deep)});
  EXPECT_FALSE(write_binary_plist(deep));
  // 0xC3 opens a two-byte UTF-8 sequence, but "(" is not a continuation byte, so the string is not
  // valid UTF-8.
  EXPECT_FALSE(write_binary_plist(PlistValue(std::string("\xC3("))));
}

TEST(BinaryPlist, MalformedInputsFailCleanly) {
  const auto valid_object = bplist_ascii("ok");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Fields a case leaves out keep the defaults of BplistParts, so a case differs from a
  // well-formed list only in what it names.
  auto add = [&](const char* name, BplistParts parts) { cases.push_back({name, assemble_bplist(parts)}); };
  add("no objects", {.objects = {valid_object}, .object_count = 0});
  // With the largest 64-bit count, a bounds check that adds or multiplies without care could wrap
  // round and accept it.
  add("object count past the data", {.objects = {valid_object}, .object_count = ~std::uint64_t{0}});
  add("object count just past the table", {.objects = {valid_object}, .object_count = 2});
  // Object indexes start at zero, so with one object index 1 is the first one outside.
  add("top object outside", {.objects = {valid_object}, .top = 1});
  add("table offset past the data", {.objects = {valid_object}, .table_offset = 1'000'000});
  // The header takes the first eight bytes, so offset 3 would read the table out of the header.
  add("table offset inside the header", {.objects = {valid_object}, .table_offset = 3});
  add("offset size zero", {.objects = {valid_object}, .offset_size = 0});
  add("reference size nine", {.objects = {valid_object}, .ref_size = 9});
  add("object offset outside", {.objects = {valid_object}, .offset_overrides = {200}});
  add("object offset in the header", {.objects = {valid_object}, .offset_overrides = {2}});
  add("reference outside", {.objects = {bplist_array({7})}});
  add("array contains itself", {.objects = {bplist_array({0})}});
  add("cycle through two arrays", {.objects = {bplist_array({1}), bplist_array({0})}});
  // Object 1 is the integer 5 (marker 0x10, then one byte) and serves as both key and value; only
  // its use as a key is wrong.
  add("dictionary key not a string", {.objects = {bplist_dict({1}, {1}), {0x10, 0x05}}});
  // Both keys refer to object 1, the string "k", and both values to object 2, which is true.
  add("duplicate key", {.objects = {bplist_dict({1, 1}, {2, 2}), bplist_ascii("k"), {0x09}}});
  // 0x5F announces an ASCII string with an extended count, and 0x10 0xFF gives that count as 255,
  // though one character follows.
  add("string past the table", {.objects = {{0x5F, 0x10, 0xFF, 'a'}}});
  add("huge extended count", {.objects = {{0xAF, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}});
  // A dictionary needs two references per entry, so the space to check is twice the count. Here
  // that is 2 * (2^63 - 1), which overflows a signed 64-bit number.
  add("huge dictionary count", {.objects = {{0xDF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}});
  // An extended count has to be an integer object, but 0x50 marks an empty ASCII string.
  add("bad extended count marker", {.objects = {{0x5F, 0x50, 0x01, 'a'}}});
  // The low four bits give the width as a power of two, so 0x15 asks for 2^5 = 32 bytes.
  add("integer too wide", {.objects = {{0x15, 0, 0, 0, 0}}});
  add("integer truncated", {.objects = {{0x13, 0, 0}}});
  // The upper eight bytes hold 1 and the lower eight 0, which makes 2^64, one more than the
  // largest unsigned 64-bit value.
  add("128-bit integer out of range", {.objects = {{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}});
  add("real of odd width", {.objects = {{0x21, 0, 0}}});
  add("null object", {.objects = {{0x00}}});
  add("unknown marker", {.objects = {{0x70}}});
  // 0x61 is a UTF-16 string of one unit, and that unit, 0xD800, is a high surrogate with no
  // partner.
  add("unpaired surrogate", {.objects = {{0x61, 0xD8, 0x00}}});
  add("invalid UTF-8 in ASCII string", {.objects = {{0x52, 0xC3, 0x28}}});
  add("uid too wide", {.objects = {{0x8F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}});
  // Deep nesting: each array holds the next one.
  {
    BplistParts deep;
    // Object i refers to i + 1, up to the string at index 200, so there is no cycle and depth
    // alone is the reason to refuse. The indexes still fit one byte.
    for (std::uint8_t i = 0; i < 200; ++i) deep.objects.push_back(bplist_array({static_cast<std::uint8_t>(i + 1)}));
    deep.objects.push_back(valid_object);
    add("nested too deeply", deep);
  }
  // Exponential sharing: array i holds array i+1 twice.
  {
    BplistParts bomb;
    // Sixty doublings turn 61 small objects into 2^60 strings once unfolded. There is no cycle
    // here, so a cycle check alone would not stop the parse.
    for (std::uint8_t i = 0; i < 60; ++i) {
      bomb.objects.push_back(bplist_array({static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)}));
    }
    bomb.objects.push_back(valid_object);
    add("shared-object expansion", bomb);
  }
  // Truncations of a valid list.
  const auto valid = assemble_bplist({.objects = {bplist_dict({1}, {2}), bplist_ascii("key"), bplist_ascii("value")}});
  // The whole list must parse first; otherwise the failures of its shortened copies would prove
  // nothing.
  ASSERT_TRUE(parse_binary_plist(valid));
  // Runs from the empty input to one byte short of the whole. The trailer is the last 32 bytes, so
  // every cut damages it.
  for (std::size_t size = 0; size < valid.size(); ++size) {
    cases.push_back({"truncated", std::vector<std::uint8_t>(valid.begin(), valid.begin() + size)});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_binary_plist(c.bytes);
    EXPECT_FALSE(parsed);
    // EXPECT_FALSE lets the test go on after a failure, and error() may not be called on a result
    // that holds a value.
    if (!parsed) {
      EXPECT_FALSE(parsed.error().description.empty());
    }
  }
}

TEST(BinaryPlist, SharedScalarsAreFine) {
  // Many references to one string are how equal values are stored.
  BplistParts parts{.objects = {bplist_array(std::vector<std::uint8_t>(14, 1)), bplist_ascii("$null")}};
  auto parsed = parse_binary_plist(assemble_bplist(parts));
  ASSERT_TRUE(parsed) << parsed.error().description;
  EXPECT_EQ(std::get<PlistArray>(parsed->value).size(), 14u);
}

constexpr std::string_view kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>a &amp; b</string>
  <key>count</key><integer>-42</integer>
  <key>big</key><integer>18446744073709551615</integer>
  <key>hex</key><integer>0x1F</integer>
  <key>real</key><real>2.5</real>
  <key>inf</key><real>-inf</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>data</key><data>
    AAEC
    /w==
  </data>
  <key>date</key><date>2001-01-01T00:00:10Z</date>
  <key>list</key><array><string/><dict/></array>
</dict>
</plist>
)";

TEST(XmlPlist, ReadsEveryElement) {
  auto parsed = parse_plist(bytes_of(kXml));
  ASSERT_TRUE(parsed) << parsed.error().description;
  const auto& d = std::get<PlistDictionary>(parsed->value);
  EXPECT_EQ(std::get<std::string>(d.find("name")->value), "a & b");
  EXPECT_EQ(std::get<PlistInteger>(d.find("count")->value), PlistInteger::from_i64(-42));
  EXPECT_EQ(std::get<PlistInteger>(d.find("big")->value), PlistInteger::from_u64(18446744073709551615ull));
  EXPECT_EQ(std::get<PlistInteger>(d.find("hex")->value), PlistInteger::from_i64(31));
  EXPECT_EQ(std::get<double>(d.find("real")->value), 2.5);
  EXPECT_EQ(std::get<double>(d.find("inf")->value), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(std::get<bool>(d.find("yes")->value), true);
  EXPECT_EQ(std::get<bool>(d.find("no")->value), false);
  // The base64 is spread over two indented lines, so white space within it has to be skipped: AAEC
  // gives 0, 1, 2 and /w== gives 255.
  EXPECT_EQ(std::get<PlistData>(d.find("data")->value).bytes, (std::vector<std::uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(std::get<PlistDate>(d.find("date")->value).seconds, 10.0);
  // The self-closed string and dict count as elements, although both are empty.
  EXPECT_EQ(std::get<PlistArray>(d.find("list")->value).size(), 2u);
  EXPECT_EQ(d.entries().front().first, "name");
}

// Each text breaks one rule, such as a key without a value, 2^64 as an integer, a repeated key or
// an entity declared in the DOCTYPE. None of them may slip through to the ASCII reader.
TEST(XmlPlist, MalformedInputsFailCleanly) {
  const std::vector<std::string> cases = {
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><string>x</string></dict></plist>",
      "<plist><dict><key>a</key><true/><key>a</key><false/></dict></plist>",
      "<plist><integer>12x</integer></plist>",
      "<plist><integer>18446744073709551616</integer></plist>",
      "<plist><real>abc</real></plist>",
      "<plist><data>@@@@</data></plist>",
      "<plist><date>yesterday</date></plist>",
      "<plist><true>x</true></plist>",
      "<plist><widget/></plist>",
      "<plist><string>a</string><string>b</string></plist>",
      "<plist></plist>",
      "<plist><array><string>open</array></plist>",
      "<plist><array>text</array></plist>",
      "<string>a<string>b</string></string>",
      "<!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><string>&b;</string>",
      "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><string>&e;</string>",
      "<plist><string>&undefined;</string></plist>",
      "<plist><array>" + std::string(300, ' ') + "</array></plist><extra/>",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_plist(bytes_of(text));
    EXPECT_FALSE(parsed);
    if (!parsed) {
      // The wording shows that the error came from the XML reader and not from a later try as
      // ASCII.
      EXPECT_NE(parsed.error().description.find("XML property list"), std::string::npos);
    }
  }
  std::string deep;
  // The arrays are not closed either, so the message is checked to make sure that depth, and not
  // the missing end tags, stopped the parse.
  for (int i = 0; i < 300; ++i) deep += "<array>";
  auto refused = parse_plist(bytes_of(deep));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().description.find("nested too deeply"), std::string::npos);
}

TEST(AsciiPlist, ReadsTheOldStyleForm) {
  constexpr std::string_view text = R"(
    // a comment
    {
      name = "quoted \"text\" \U00e9\101";
      bare = some_word.v2;
      count = -12;
      big = 18446744073709551615;
      ratio = 0.5;
      sci = 1e3;
      data = <0001 02ff>;
      typed = <*I7>;
      flag = <*BY>;
      when = <*D2001-01-01 01:00:00 +0100>;
      /* block
         comment */
      list = ( one, "two", (), {}, );
      "$null" = $null;
    }
  )";
  auto parsed = parse_plist(bytes_of(text));
  ASSERT_TRUE(parsed) << parsed.error().description;
  const auto& d = std::get<PlistDictionary>(parsed->value);
  // \U00e9 becomes the two UTF-8 bytes of é, and octal \101 is 65, "A". The expected literal is
  // split because a hex escape takes in following hex digits, and "A" is one.
  EXPECT_EQ(std::get<std::string>(d.find("name")->value),
            "quoted \"text\" \xC3\xA9"
            "A");
  EXPECT_EQ(std::get<std::string>(d.find("bare")->value), "some_word.v2");
  EXPECT_EQ(std::get<PlistInteger>(d.find("count")->value), PlistInteger::from_i64(-12));
  EXPECT_EQ(std::get<PlistInteger>(d.find("big")->value), PlistInteger::from_u64(18446744073709551615ull));
  EXPECT_EQ(std::get<double>(d.find("ratio")->value), 0.5);
  EXPECT_EQ(std::get<double>(d.find("sci")->value), 1000.0);
  EXPECT_EQ(std::get<PlistData>(d.find("data")->value).bytes, (std::vector<std::uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(std::get<PlistInteger>(d.find("typed")->value), PlistInteger::from_i64(7));
  EXPECT_EQ(std::get<bool>(d.find("flag")->value), true);
  // 01:00 at an offset of +0100 is midnight UTC, the reference date itself, hence 0 seconds.
  EXPECT_EQ(std::get<PlistDate>(d.find("when")->value).seconds, 0.0);
  // The comma before the closing bracket adds no element, which leaves one, "two", () and {}.
  EXPECT_EQ(std::get<PlistArray>(d.find("list")->value).size(), 4u);
  EXPECT_EQ(std::get<std::string>(d.find("$null")->value), "$null");
}

// The last case closes all of its 300 brackets, so only its depth is wrong. Descriptions are not
// compared here, just the refusal.
TEST(AsciiPlist, MalformedInputsFailCleanly) {
  const std::vector<std::string> cases = {
      "",
      "   // only a comment",
      "{ a = b }",
      "{ a b; }",
      "{ a = b; a = c; }",
      "( a b )",
      "( a, ",
      "\"unterminated",
      "<0g>",
      "<012>",
      "<*X1>",
      "<*I1.5>",
      "/* open",
      "{ a = \"\\U d800\"; }",
      "\"\\UD800\"",
      "a b",
      "\xC3(",
      std::string(300, '(') + std::string(300, ')'),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_plist(bytes_of(text));
    EXPECT_FALSE(parsed);
  }
}

TEST(ParsePlist, FallsBackToAsciiOnlyBeforeTheFirstElement) {
  auto ascii = parse_plist(bytes_of("{ id = x; }"));
  ASSERT_TRUE(ascii) << ascii.error().description;
  // This text would be no valid ASCII list either; the word XML in the message shows which
  // reader's error is reported once an element has opened.
  auto broken_xml = parse_plist(bytes_of("<plist><dict><key>a</key>"));
  ASSERT_FALSE(broken_xml);
  EXPECT_NE(broken_xml.error().description.find("XML"), std::string::npos);
  EXPECT_FALSE(parse_plist(bytes_of("")));
  // Neither an XML declaration nor a plist element is needed around a value.
  auto bare_xml_value = parse_plist(bytes_of("<array><integer>1</integer></array>"));
  ASSERT_TRUE(bare_xml_value);
}

// The text check skips ASCII a word at a time; what follows a long ASCII run,
// or ends inside one word, is still checked byte by byte.
TEST(TextCheck, LongAsciiRunsAndWhatFollowsThem) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // With eight-byte words, seven digits put the first byte of é at the end of one word and its
  // second byte in the next. Eight or sixteen digits make the special bytes start right on a word
  // boundary.
  const Case cases[] = {
      {"", true},
      {"0123456789abcdef", true},
      {"0123456789abcdef\xC3\xA9", true},
      {"01234567\xC3\xA9tail", true},
      {"0123456\xC3\xA9", true},
      {"01234567\xF0\x9F\x98\x80", true},
      {"0123456789abcdef\xFF", false},
      {"01234567\xC3", false},
      {"0123456789ab\xE2\x82", false},
      {"01234567\xED\xA0\x80", false},  // a surrogate
      {"01234567\xC0\xAF", false},      // an overlong form
      {"0123456\x80"
       "ghijklmn",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
