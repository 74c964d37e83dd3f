/*
 * Checks how server JSON becomes records, sessions and record lists. Texts pass through parse into
 * a JsonValue and then into one of the deserialize functions, which accept an object with named
 * fields or an array in fixed order. record_object builds a valid record and lets a test change
 * one field at a time, so a refusal can be put down to that field.
 */
#include "rulka/library/records.hpp"

#include <gtest/gtest.h>

#include "rulka/format/json/json.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

// Broken JSON marks the test as failed but still returns a default value, so callers can go on
// without dereferencing an empty result.
JsonValue parse(std::string_view text) {
  auto value = format::parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : JsonValue{};
}

// Values are raw JSON, so a string must bring its own quotes: ("title", "7") puts a number there
// and ("title", "\"\"") an empty string. The value "<drop>" leaves the field out, and extra is
// appended unchanged as further members.
std::string record_object(std::string_view replace_key = "", std::string_view replace_value = "",
                          std::string_view extra = "") {
  const std::pair<const char*, const char*> fields[] = {
      {"status", "\"published\""},
      {"id", "\"0f8fad5b-d9cb-469f-a165-70867728950e\""},
      {"owner_id", "\"7c9e6679-7425-40de-944b-e07fc1f90ae7\""},
      {"document_id", "\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\""},
      {"title", "\"Chair\""},
      {"author", "\"Ann\""},
      {"summary", "\"\""},
      {"tags", "[\"wood\",\"seat\"]"},
      {"created_at", "\"2024-01-01T00:00:00Z\""},
      {"modified_at", "\"2024-01-02T00:00:00Z\""},
      {"license", "\"CC0\""},
      {"package_path", "\"a/b/project.astevarulka\""},
      {"thumbnail_path", "\"a/b/thumbnail.png\""},
      {"byte_size", "1234"},
      {"sha256", "\"ab\""},
  };
  std::string out = "{";
  for (const auto& [key, value] : fields) {
    if (key == replace_key && replace_value == "<drop>") continue;
    // Looks at what has been written, not at the loop position, so no stray comma appears when the
    // first field is the dropped one.
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(key) + "\":" + std::string(key == replace_key ? replace_value : value);
  }
  if (!extra.empty()) out += "," + std::string(extra);
  return out + "}";
}

TEST(LibraryRecords, ObjectFormReadsAllFieldsAndSkipsUnknownKeys) {
  // The additional member holds a nested object, so skipping an unknown key has to cover a whole
  // value and not just a scalar.
  const auto record = deserialize_record(parse(record_object("", "", "\"extra\":{\"x\":null}")));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->status, "published");
  EXPECT_EQ(to_string(record->id), "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(record->tags, (std::vector<std::string>{"wood", "seat"}));
  EXPECT_EQ(record->summary, "");
  EXPECT_EQ(record->byte_size, 1234u);
}

TEST(LibraryRecords, FieldValuesTable) {
  struct Case {
    const char* key;
    const char* value;
    bool reads;
  };
  // Every field must be present and of its own type; null does not stand for an empty string.
  // byte_size takes plain digits up to 18446744073709551615, the largest 64-bit value, and refuses
  // 1e3 although it is a whole number. An id may have dashes, braces or neither, and the urn:uuid:
  // prefix works only with the dashed form.
  const Case cases[] = {
      {"sha256", "<drop>", false},
      {"summary", "null", false},
      {"byte_size", "-1", false},
      {"byte_size", "1.5", false},
      {"byte_size", "1e3", false},
      {"byte_size", "18446744073709551615", true},
      {"id", "\"{0F8FAD5B-D9CB-469F-A165-70867728950E}\"", true},
      {"id", "\"0F8FAD5BD9CB469FA16570867728950E\"", true},
      {"id", "\"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e\"", true},
      {"id", "\"urn:uuid:0f8fad5bd9cb469fa16570867728950e\"", false},
      {"id", "\"0f8fad5b-d9cb-469f-a165-70867728950\"", false},  // 35 characters
      {"id", "\"0f8fad5b-d9cb-469f-a165-70867728950g\"", false},
      {"tags", "[]", true},
      {"tags", "[\"a\",1]", false},
      {"tags", "\"a\"", false},
      {"title", "\"\"", true},
      {"title", "7", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(deserialize_record(parse(record_object(c.key, c.value))).has_value(), c.reads)
        << c.key << " = " << c.value;
}

TEST(LibraryRecords, ArrayFormNeedsExactlyFifteenValues) {
  // Holds 14 values in the order of the object's fields, without the closing sha256. Adding "d"
  // makes the required 15; the bare 14 and the 16 with "x" are both refused, so nothing is filled
  // in or ignored.
  const std::string values =
      "\"published\",\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"7c9e6679-7425-40de-944b-e07fc1f90ae7\","
      "\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"t\",\"a\",\"s\",[],\"c\",\"m\",\"l\",\"p\",\"q\",5";
  EXPECT_TRUE(deserialize_record(parse("[" + values + ",\"d\"]")));
  EXPECT_FALSE(deserialize_record(parse("[" + values + "]")));
  EXPECT_FALSE(deserialize_record(parse("[" + values + ",\"d\",\"x\"]")));
}

TEST(LibraryRecords, SessionForms) {
  // Carries an email besides the id, so each case that uses it also shows that unknown user keys
  // are skipped.
  const char* user_object = R"("user":{"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","email":"x"})";
  // The session and the user inside it can each be an object or an array, also mixed. A user with
  // an id is required, expires_in must be a number and not the text "3600", and a null token is
  // refused.
  const struct {
    std::string text;
    bool reads;
  } cases[] = {
      {std::string(R"({"access_token":"a","refresh_token":"r","expires_in":3600,)") + user_object + "}", true},
      {R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":["7c9e6679-7425-40de-944b-e07fc1f90ae7"]})",
       true},
      {R"(["a","r",3600,{"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7"}])", true},
      {R"({"access_token":"a","refresh_token":"r","expires_in":3600})", false},
      {std::string(R"({"access_token":"a","refresh_token":"r","expires_in":"3600",)") + user_object + "}", false},
      {R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{}})", false},
      {R"({"access_token":null,"refresh_token":"r","expires_in":3600,"user":["7c9e6679-7425-40de-944b-e07fc1f90ae7"]})",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(deserialize_session(parse(c.text)).has_value(), c.reads) << c.text;
  // The table only tells whether a text reads, so the first case is read again to check the values
  // themselves.
  const auto session = deserialize_session(parse(cases[0].text));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->expires_in, 3600u);
  EXPECT_EQ(to_string(session->user.id), "7c9e6679-7425-40de-944b-e07fc1f90ae7");
}

TEST(LibraryRecords, Lists) {
  // An empty array is a valid result with no records, whereas an object or null is an error and
  // must not pass for an empty list.
  EXPECT_EQ(deserialize_record_list(parse("[]"))->size(), 0u);
  EXPECT_FALSE(deserialize_record_list(parse("{}")));
  EXPECT_FALSE(deserialize_record_list(parse("null")));
  // Both elements are the same record with the same id, and both are kept: the list reader does
  // not remove duplicates.
  EXPECT_EQ(deserialize_record_list(parse("[" + record_object() + "," + record_object() + "]"))->size(), 2u);
  // One bad element fails the whole list.
  EXPECT_FALSE(deserialize_record_list(parse("[" + record_object() + "," + record_object("title", "null") + "]")));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
