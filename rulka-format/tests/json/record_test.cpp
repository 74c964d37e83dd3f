/*
 * Checks how typed values are read from JSON, straight from text through a JsonReader or from a
 * parsed JsonValue tree. A RecordShape names the fields and their rules; the record readers match
 * keys or array positions to field indexes and hand each value to a callback, which stores or
 * skips it. Scalars, ids and enums have readers of their own, also usable as such callbacks'
 * building blocks. Errors come back through std::expected, and most checks compare their exact
 * message, so wording is part of the tested behaviour.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "rulka/format/records/record.hpp"
#include "rulka/format/records/record_value.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

struct Pair {
  float x = 0;
  float y = 0;
};

constexpr std::array kPairFields{FieldSpec{"x"}, FieldSpec{"y"}};
// The first text ends up in wrong-type errors and the second in wrong-length errors. The order of
// kPairFields sets both the index given to callbacks and the position in array form.
constexpr RecordShape kPair{"struct Vector2", "struct Vector2 with 2 elements", kPairFields};

// read_record finds out which field comes next, and the callback reads its value from the same
// reader. An error from the callback stops the record and is returned unchanged.
std::expected<Pair, JsonError> read_pair(std::string_view text) {
  JsonReader reader(text);
  Pair pair;
  auto given = read_record(reader, kPair, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    auto v = read_f32(r);
    if (!v) return std::unexpected(v.error());
    (field == 0 ? pair.x : pair.y) = *v;
    return {};
  });
  if (!given) return std::unexpected(given.error());
  // This comes after the record has been read, and an error here fails the whole read even though
  // both fields are already filled.
  if (auto end = reader.finish(); !end) return std::unexpected(end.error());
  return pair;
}

// Object keys may come in any order, while array elements are matched by position. The last text
// has an unknown key with nested content, which is skipped whole because no handler for unknown
// keys is passed.
TEST(ReadRecord, ObjectAndArrayFormsReadTheSame) {
  for (const char* text : {R"({"x":1,"y":2})", "[1,2]", R"({"y":2,"x":1})", " {\r\n\t\"x\" : 1 ,\n \"y\":2.0 } ",
                           R"({"x":1,"y":2,"note":{"a":[1,2,{"deep":[null]}]}})"}) {
    SCOPED_TRACE(text);
    auto pair = read_pair(text);
    ASSERT_TRUE(pair) << pair.error().message;
    EXPECT_EQ(pair->x, 1.0f);
    EXPECT_EQ(pair->y, 2.0f);
  }
}

TEST(ReadRecord, RecordErrorsNameWhatWentWrong) {
  struct Case {
    const char* text;
    const char* message;
  };
  // When several fields are missing, the first in the shape's order is named, so "{}" reports `x`.
  // A null does not count as missing: it reaches the field's reader and fails there as a wrong
  // type. Arrays that are too short report their length, but one that is too long reports trailing
  // characters.
  const std::vector<Case> cases = {
      {R"({"x":1,"x":2,"y":3})", "duplicate field `x`"},
      {R"({"y":2})", "missing field `x`"},
      {"{}", "missing field `x`"},
      {"[1]", "invalid length 1, expected struct Vector2 with 2 elements"},
      {"[]", "invalid length 0, expected struct Vector2 with 2 elements"},
      {"[1,2,3]", "trailing characters"},
      {"\"xy\"", "invalid type: string \"xy\", expected struct Vector2"},
      {"7", "invalid type: integer `7`, expected struct Vector2"},
      {"null", "invalid type: null, expected struct Vector2"},
      {R"({"x":null,"y":2})", "invalid type: null, expected f32"},
      {R"({"x":"1","y":2})", "invalid type: string \"1\", expected f32"},
      {R"({"x":true,"y":2})", "invalid type: boolean `true`, expected f32"},
      {R"({"x":[],"y":2})", "invalid type: sequence, expected f32"},
      {R"({"x":1,"y":2)", "EOF while parsing an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto pair = read_pair(c.text);
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().message, c.message);
    EXPECT_GT(pair.error().line, 0u);
  }
}

TEST(ReadRecord, DuplicateIsReportedAtTheSecondKeyBeforeItsValue) {
  // The second "x" holds a broken value; the duplicate is found first.
  auto pair = read_pair("{\"x\":1,\n\"x\":[1,");
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error().message, "duplicate field `x`");
  EXPECT_EQ(pair.error().line, 2u);
}

// Bit i of the returned mask is set when field i was given. Defaulted and KeyOptional fields may
// both be left out of an object; they differ in array form, where a KeyOptional one must be
// present. "D" is a second accepted key for field "d".
TEST(ReadRecord, FieldRulesInBothForms) {
  static constexpr std::array fields{FieldSpec{"a", FieldRule::Defaulted}, FieldSpec{"b", FieldRule::Required},
                                     FieldSpec{"c", FieldRule::KeyOptional}, FieldSpec{"d", FieldRule::Defaulted, "D"}};
  constexpr RecordShape shape{"struct T", "struct T with 4 elements", fields};
  auto run = [&](std::string_view text) -> std::expected<FieldMask, JsonError> {
    JsonReader reader(text);
    // Values are skipped unread, so the results depend on which fields are present and not on what
    // they hold.
    return read_record(reader, shape, [](std::size_t, JsonReader& r) { return r.skip_value(); });
  };
  EXPECT_EQ(*run(R"({"b":1})"), 0b0010u);
  // Bits 1 and 3 are set, for "b" and for "d" given under its second name.
  EXPECT_EQ(*run(R"({"b":1,"D":2})"), 0b1010u);
  // Both spellings lead to the same field, so giving both is a duplicate. The message uses the
  // field's main name even though the second key was "D".
  EXPECT_EQ(run(R"({"d":1,"D":2,"b":1})").error().message, "duplicate field `d`");
  EXPECT_EQ(run("[1]").error().message, "invalid length 1, expected struct T with 4 elements");
  // The array must reach the key-optional field, but may stop before "d".
  EXPECT_EQ(run("[1,2]").error().message, "invalid length 2, expected struct T with 4 elements");
  // Three elements fill a, b and c, bits 0 to 2. The Defaulted field at the end stays unset, which
  // the caller can see from the mask.
  EXPECT_EQ(*run("[1,2,3]"), 0b0111u);
  // The last argument turns array form off. An array of the full length is then refused as a wrong
  // type, before its elements matter.
  constexpr RecordShape object_only{"struct T", "struct T with 4 elements", fields, true};
  JsonReader reader("[1,2,3,4]");
  auto refused = read_record(reader, object_only, [](std::size_t, JsonReader& r) { return r.skip_value(); });
  EXPECT_EQ(refused.error().message, "invalid type: sequence, expected struct T");
}

// Keys outside the shape go to the second callback in text order, along with the reader placed at
// their value. Like a field callback, it has to consume that value so that reading can go on with
// the next key.
TEST(ReadRecord, UnknownKeysGoToTheirHandler) {
  static constexpr std::array fields{FieldSpec{"id"}};
  constexpr RecordShape shape{"struct M", "struct M with 1 element", fields};
  JsonReader reader(R"({"z":[1],"id":"x","extra":{"k":2}})");
  std::vector<std::string> unknown;
  auto given = read_record(
      reader, shape, [](std::size_t, JsonReader& r) { return r.skip_value(); },
      [&](std::string_view key, JsonReader& r) {
        // The key is copied into a string, so the list does not depend on how long the view stays
        // valid.
        unknown.emplace_back(key);
        return r.skip_value();
      });
  ASSERT_TRUE(given);
  EXPECT_EQ(unknown, (std::vector<std::string>{"z", "extra"}));
}

// A number of the wrong kind gives "invalid type", while an integer that does not fit gives
// "invalid value". 2e0 is refused for u32 although it is whole, and the message shows the parsed
// value, 2.0, in place of the original spelling.
TEST(ReadNumbers, IntegerAndFloatRules) {
  auto read = [](auto fn, std::string_view text) {
    JsonReader reader(text);
    return fn(reader);
  };
  EXPECT_EQ(*read(read_u8, "255"), 255);
  EXPECT_EQ(read(read_u8, "256").error().message, "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read(read_u32, "-1").error().message, "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read(read_u32, "2.0").error().message, "invalid type: floating point `2.0`, expected u32");
  EXPECT_EQ(read(read_u32, "2e0").error().message, "invalid type: floating point `2.0`, expected u32");
  EXPECT_EQ(*read(read_u64, "18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(*read(read_i32, "-2147483648"), -2147483648);
  EXPECT_EQ(read(read_i32, "2147483648").error().message, "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(read(read_i64, "9223372036854775808").error().message,
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(*read(read_i64, "-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  // This text is 0.1f widened to double. Reading it must give the same float back, so stored
  // floats survive the longer form.
  EXPECT_EQ(*read(read_f32, "0.10000000149011612"), 0.1f);
  EXPECT_EQ(*read(read_f32, "2"), 2.0f);
  // Beyond the float range is refused, as beyond the double's is.
  EXPECT_EQ(read(read_f32, "1e300").error().message, "invalid value: floating point `1e300`, expected f32");
  EXPECT_EQ(read(read_f32, "-1e39").error().message, "invalid value: floating point `-1e39`, expected f32");
  EXPECT_EQ(*read(read_f32, "3.4028235e38"), std::numeric_limits<float>::max());
  // This lies slightly beyond the largest float but just below the halfway point to 2^128, so it
  // rounds back to the largest float and is accepted. The range is therefore judged after
  // rounding.
  EXPECT_EQ(*read(read_f32, "-3.4028235677973362e38"), -std::numeric_limits<float>::max());
  EXPECT_EQ(read(read_bool, "1").error().message, "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read(read_text, "null").error().message, "invalid type: null, expected a string");
}

// The same id is read with hyphens, as 32 bare digits, in braces and with the urn:uuid: prefix.
// Letter case does not matter on input; when written, the case depends on which function is
// called.
TEST(ReadUuid, AcceptsTheFourFormsInEitherCase) {
  const Uuid expected = *parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
  for (const char* text : {"\"67e55044-10b1-426f-9247-bb680e5fe0c8\"", "\"67E55044-10B1-426F-9247-BB680E5FE0C8\"",
                           "\"67e5504410b1426f9247bb680e5fe0c8\"", "\"{67e55044-10b1-426f-9247-bb680e5fe0c8}\"",
                           "\"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8\""}) {
    JsonReader reader(text);
    auto id = read_uuid(reader);
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(*id, expected);
  }
  // 32 hex digits and four hyphens make 36 characters.
  EXPECT_EQ(to_string(expected).size(), 36u);
  EXPECT_EQ(to_upper_uuid_string(expected), "67E55044-10B1-426F-9247-BB680E5FE0C8");
}

TEST(ReadUuid, BadIdsSayWhy) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Characters are counted from 1, so the final `z` is at 36, but groups are counted from 0:
  // `92470` is group 3. In that id the last group is also one digit short, and the earlier group
  // is the one reported. Text without hyphens is measured against the 32-digit form, even when
  // empty.
  const std::vector<Case> cases = {
      {"5", "invalid type: integer `5`, expected a formatted UUID string"},
      {"null", "invalid type: null, expected a formatted UUID string"},
      {"\"67e55044-10b1-426f-9247-bb680e5fe0cz\"",
       "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
       "[0-9a-fA-F-], found `z` at 36"},
      {"\"67e5504410b1\"", "UUID parsing failed: invalid length: expected length 32 for simple format, found 12"},
      {"\"67e55044-10b1-426f-9247\"", "UUID parsing failed: invalid group count: expected 5, found 4"},
      {"\"67e55044-10b1-426f-92470-b680e5fe0c8\"",
       "UUID parsing failed: invalid group length in group 3: expected 4, found 5"},
      {"\"\"", "UUID parsing failed: invalid length: expected length 32 for simple format, found 0"},
  };
  for (const auto& c : cases) {
    JsonReader reader(c.text);
    auto id = read_uuid(reader);
    ASSERT_FALSE(id) << c.text;
    EXPECT_EQ(id.error().message, c.message);
  }
}

// The input is a, b, a. The list keeps three entries with the first and last equal, while the set
// folds the repeated id and holds two.
TEST(ReadIds, ListsKeepOrderSetsFold) {
  const std::string a = "\"00000000-0000-4000-8000-000000000002\"";
  const std::string b = "\"00000000-0000-4000-8000-000000000001\"";
  const std::string text = "[" + a + "," + b + "," + a + "]";
  // A reader moves through its text as it reads, so the second pass over the same text needs a new
  // one.
  JsonReader list_reader(text);
  auto list = visit_uuid_seq(list_reader);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], (*list)[2]);
  JsonReader set_reader(text);
  auto set = visit_uuid_set(set_reader);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->size(), 2u);
  JsonReader null_reader("null");
  // null is not taken as an empty list. Just below, the optional id reader accepts it and gives an
  // empty optional, so whether null is allowed depends on the function chosen.
  EXPECT_EQ(visit_uuid_seq(null_reader).error().message, "invalid type: null, expected a sequence");
  JsonReader optional_reader("null");
  EXPECT_EQ(*deserialize_optional_uuid(optional_reader), std::nullopt);
}

// Enum readers return a position in this table, so "meters" reads as 2 and "inches" as 3;
// reordering the names would change the results.
constexpr std::array<std::string_view, 4> kUnits{"millimeters", "centimeters", "meters", "inches"};

// A variant is stored either as a bare string or as an object with that name as its one key and
// null as the value. Names must match exactly, including case. An object with no key or with two
// is refused as a map, without naming a variant.
TEST(ReadEnum, BothStoredFormsAndTheirErrors) {
  struct Case {
    const char* text;
    std::optional<std::size_t> index;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"\"meters\"", 2, ""},
      {R"({"meters":null})", 2, ""},
      {R"( { "inches" : null } )", 3, ""},
      {"\"Meters\"", {}, "unknown variant `Meters`, expected one of `millimeters`, `centimeters`, `meters`, `inches`"},
      {R"({"metres":null})",
       {},
       "unknown variant `metres`, expected one of `millimeters`, `centimeters`, `meters`, `inches`"},
      {R"({"meters":1})", {}, "invalid type: integer `1`, expected unit"},
      {R"({"meters":null,"inches":null})", {}, "invalid value: map, expected map with a single key"},
      {"{}", {}, "invalid value: map, expected map with a single key"},
      {"3", {}, "invalid type: integer `3`, expected string or map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    JsonReader reader(c.text);
    auto index = read_enum(reader, kUnits);
    // An empty index in the table marks a case that must fail; only then is the message compared.
    if (c.index) {
      ASSERT_TRUE(index) << index.error().message;
      EXPECT_EQ(*index, *c.index);
    } else {
      ASSERT_FALSE(index);
      EXPECT_EQ(index.error().message, c.message);
    }
  }
  // The wording depends on the number of choices: one stands alone, two are joined by "or", and
  // the four units above are listed after "one of".
  EXPECT_EQ(unknown_variant_message("a", std::array<std::string_view, 1>{"x"}), "unknown variant `a`, expected `x`");
  EXPECT_EQ(unknown_variant_message("a", std::array<std::string_view, 2>{"x", "y"}),
            "unknown variant `a`, expected `x` or `y`");
}

// Parsing happens first, so malformed text fails in parse_json before any record rule applies.
// After that the shape and the field indexes work as they do for read_record, with the callback
// taking a JsonValue in place of a reader.
TEST(ValueRecords, SameRulesFromATree) {
  auto read = [](std::string_view text) -> std::expected<Pair, JsonError> {
    auto tree = parse_json(text);
    if (!tree) return std::unexpected(tree.error());
    Pair pair;
    auto given =
        read_record_value(*tree, kPair, [&](std::size_t field, const JsonValue& v) -> std::expected<void, JsonError> {
          auto f = value_f32(v);
          if (!f) return std::unexpected(f.error());
          (field == 0 ? pair.x : pair.y) = *f;
          return {};
        });
    if (!given) return std::unexpected(given.error());
    return pair;
  };
  EXPECT_EQ(read(R"({"x":1,"y":2,"z":{}})")->y, 2.0f);
  EXPECT_EQ(read("[1,2]")->x, 1.0f);
  EXPECT_EQ(read("[1]").error().message, "invalid length 1, expected struct Vector2 with 2 elements");
  // The whole array is already known here, so too many elements are reported by length, where
  // reading the same text through a JsonReader reports trailing characters.
  EXPECT_EQ(read("[1,2,3]").error().message, "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(read(R"({"y":2})").error().message, "missing field `x`");
  EXPECT_EQ(read("[1,-1e39]").error().message, "invalid value: floating point `-1e39`, expected f32");
  EXPECT_EQ(read("true").error().message, "invalid type: boolean `true`, expected struct Vector2");
  EXPECT_EQ(read(R"({"x":null,"y":1})").error().message, "invalid type: null, expected f32");

  // A parsed object keeps just the last value of a repeated key, so a plain duplicate is gone
  // before the record is read. Two spellings of one field stay separate keys in the tree, and that
  // is the duplicate that can still be found here.
  static constexpr std::array fields{FieldSpec{"objectIds", FieldRule::Defaulted, "objectIDs"}};
  constexpr RecordShape shape{"struct S", "struct S with 1 element", fields};
  auto tree = parse_json(R"({"objectIDs":[],"objectIds":[]})");
  auto both = read_record_value(*tree, shape,
                                [](std::size_t, const JsonValue&) -> std::expected<void, JsonError> { return {}; });
  EXPECT_EQ(both.error().message, "duplicate field `objectIds`");

  EXPECT_EQ(*value_enum(*parse_json(R"({"inches":null})"), kUnits), 3u);
  EXPECT_EQ(value_enum(*parse_json("[]"), kUnits).error().message, "invalid type: sequence, expected string or map");
  EXPECT_EQ(value_enum(*parse_json(R"({"inches":null,"meters":null})"), kUnits).error().message,
            "invalid value: map, expected map with a single key");
  // The tree remembers that 4.0 was a floating point number, so it is refused for an integer just
  // as it is when read from text.
  EXPECT_EQ(value_u32(*parse_json("4.0")).error().message, "invalid type: floating point `4.0`, expected u32");
  EXPECT_EQ(value_u32(*parse_json("-4")).error().message, "invalid value: integer `-4`, expected u32");
  EXPECT_EQ(value_uuid(*parse_json("\"x\"")).error().message,
            "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
            "[0-9a-fA-F-], found `x` at 1");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
