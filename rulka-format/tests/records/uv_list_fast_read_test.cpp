// Face coordinates in the writer's exact form are read by a scan of their
// own; every other form by the general record reader. Both must give the
// same coordinates and the same errors.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "records/fixtures.hpp"
#include "records/uv_list_scan.hpp"
#include "rulka/format/records/uv_workspace.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

const std::string kFace = "00000000-0000-4000-8000-00000000000A";

std::expected<std::map<Uuid, std::vector<Vector2>>, JsonError> read_coordinates(const std::string& list) {
  return read_all("[\"" + kFace + "\"," + list + "]", deserialize_face_coordinates);
}

// The list's bits, -0 apart from 0.
std::vector<std::uint32_t> bits_of(const std::vector<Vector2>& uvs) {
  std::vector<std::uint32_t> bits;
  for (const Vector2& uv : uvs) {
    bits.push_back(std::bit_cast<std::uint32_t>(uv.x));
    bits.push_back(std::bit_cast<std::uint32_t>(uv.y));
  }
  return bits;
}

TEST(UvListFastRead, ExactFormReadsAsTheGeneralReaderReadsIt) {
  const std::vector<std::string> lists = {
      "[]",
      R"([{"x":0.0,"y":1.0}])",
      R"([{"x":-0.0,"y":0.5},{"x":1.0,"y":0.0},{"x":0.25,"y":0.75}])",
      R"([{"x":0.10000000149011612,"y":0.6499999761581421},{"x":0.0010000000474974513,"y":1.5e-7}])",
      R"([{"x":3.4028234663852886e38,"y":3.4028235677973362e38},{"x":-3.4028235e38,"y":1e-46}])",
      R"([{"x":1.401298464324817e-45,"y":7e-46},{"x":12345678901234567890.5,"y":2E3}])",
      R"([{"x":0.000000000000000000000001234,"y":-0.0000},{"x":123456.78901234567890123,"y":-99.99}])",
      R"([{"x":0.30000001192092896,"y":-0.7071067690849304},{"x":9007199254740993.0,"y":0.1}])",
      R"([{"x":100.250,"y":0.050},{"x":-2.000,"y":1.50},{"x":9007199254740993.000,"y":123456789012345678.0}])",
  };
  for (const std::string& list : lists) {
    std::vector<Vector2> scanned;
    ASSERT_EQ(scan_compact_uv_list(list, scanned), list.size()) << list;
    // The same list with a space after its "[" is left to the general reader.
    const std::string spaced = "[ " + list.substr(1);
    ASSERT_FALSE(scan_compact_uv_list(spaced, scanned)) << spaced;
    auto fast = read_coordinates(list);
    auto general = read_coordinates(spaced);
    ASSERT_TRUE(fast) << fast.error().message;
    ASSERT_TRUE(general) << general.error().message;
    EXPECT_EQ(bits_of(fast->begin()->second), bits_of(general->begin()->second)) << list;
  }
}

TEST(UvListFastRead, OtherFormsGoToTheGeneralReaderWithItsErrors) {
  struct Case {
    std::string list;
    std::string error;  // empty: reads
  };
  const std::vector<Case> cases = {
      {R"([{"x":1,"y":2}])", ""},              // integers
      {R"([{"y":2.0,"x":1.0}])", ""},          // another key order
      {R"([[1.0,2.0]])", ""},                  // the array form
      {R"([{"\u0078":1.0,"y":2.0}])", ""},     // an escaped key
      {R"([{"x":1.0,"y":2.0,"z":3.0}])", ""},  // an unknown key
      {R"([{"x":1.0,"y":2.0} ])", ""},         // a space
      {R"([{"x":1.0,"y":1e999}])", "number out of range"},
      // Beyond the float range, or halfway to the next power of two (which
      // rounds to an infinity): refused like a number beyond the double's.
      {R"([{"x":-1e39,"y":0.5}])", "invalid value: floating point `-1e39`, expected f32"},
      {R"([{"x":0.5,"y":3.4028235677973366e38}])", "expected f32"},
      {R"([{"x":1.0,"y":2.0,"x":3.0}])", "duplicate field `x`"},
      {R"([{"x":1.0}])", "missing field `y`"},
      {R"([{"x":01.0,"y":2.0}])", "invalid number"},
      {R"([{"x":1.,"y":2.0}])", "invalid number"},
      {R"([{"x":1.0,"y":2.0},])", "trailing comma"},
      {R"([{"x":1.0,"y":2.0})", "EOF while parsing a list"},
      {R"([{"x":1.0,"y":-.5}])", "invalid number"},
  };
  for (const Case& c : cases) {
    std::vector<Vector2> scanned;
    EXPECT_FALSE(scan_compact_uv_list(c.list, scanned)) << c.list;
    auto read = read_coordinates(c.list);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << c.list << ": " << read.error().message;
    } else {
      ASSERT_FALSE(read) << c.list;
      EXPECT_NE(read.error().message.find(c.error), std::string::npos) << c.list << ": " << read.error().message;
    }
  }
}

// The list opens an array and an object per coordinate: at the nesting cap
// the exact form is refused like any other.
TEST(UvListFastRead, NestingCapHoldsForTheExactForm) {
  for (const std::string& list : {std::string(R"([{"x":1.0,"y":2.0}])"), std::string(R"([ {"x":1.0,"y":2.0}])")}) {
    for (std::size_t open : {kMaxJsonDepth - 3, kMaxJsonDepth - 2}) {
      const std::string text = std::string(open, '[') + "[\"" + kFace + "\"," + list + "]" + std::string(open, ']');
      JsonReader reader(text);
      for (std::size_t i = 0; i < open; ++i) {
        ASSERT_TRUE(reader.begin_array("a sequence"));
        ASSERT_TRUE(*reader.next_element());
      }
      auto read = deserialize_face_coordinates(reader);
      if (open == kMaxJsonDepth - 3) {
        EXPECT_TRUE(read) << read.error().message;
      } else {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, "recursion limit exceeded") << list;
      }
    }
  }
}

// Face ids of 36 characters between quotes are parsed where they lie; every
// other value goes through the general id reader.
TEST(UvListFastRead, FaceIdsInEveryFormReadAsBefore) {
  struct Case {
    std::string id;
    std::string error;  // empty: reads as face 0xA
  };
  const std::vector<Case> cases = {
      {"\"00000000-0000-4000-8000-00000000000A\"", ""},
      {"\"00000000-0000-4000-8000-00000000000a\"", ""},
      {"\"{00000000-0000-4000-8000-00000000000a}\"", ""},
      {"\"urn:uuid:00000000-0000-4000-8000-00000000000a\"", ""},
      {"\"0000000000004000800000000000000a\"", ""},
      {"\"\\u00300000000-0000-4000-8000-00000000000a\"", ""},  // an escaped first digit
      {"\"00000000-0000-4000-8000-00000000000g\"", "UUID parsing failed: "},
      {"\"00000000+0000-4000-8000-00000000000a\"", "UUID parsing failed: "},
      {"\"00000000-0000-4000-8000-00000000000a", "UUID parsing failed: "},  // runs on to the next quote
      {"7", "invalid type: integer `7`, expected a formatted UUID string"},
  };
  for (const Case& c : cases) {
    auto read = read_all("[" + c.id + R"(,[{"x":1.0,"y":2.0}]])", deserialize_face_coordinates);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << c.id << ": " << read.error().message;
      ASSERT_EQ(read->size(), 1u);
      EXPECT_EQ(read->begin()->first, nid(0xA)) << c.id;
    } else {
      ASSERT_FALSE(read) << c.id;
      EXPECT_EQ(read.error().message.rfind(c.error, 0), 0u) << c.id << ": " << read.error().message;
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
