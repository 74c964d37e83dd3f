#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/id_set_insert.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/uuid.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(Uuid, FormatsLowerCaseHyphenatedAndParsesEveryAcceptedForm) {
  const auto id = parse_uuid("123E4567-e89b-12d3-A456-426614174000");
  ASSERT_TRUE(id);
  EXPECT_EQ(to_string(*id), "123e4567-e89b-12d3-a456-426614174000");
  EXPECT_EQ(parse_uuid("123e4567e89b12d3a456426614174000"), id);
  EXPECT_EQ(parse_uuid("{123e4567-e89b-12d3-a456-426614174000}"), id);
  EXPECT_EQ(parse_uuid("urn:uuid:123e4567-e89b-12d3-a456-426614174000"), id);
}

// Every byte value in every place, in both cases, against printf's digits.
TEST(Uuid, TextHasEachBytesTwoDigitsInItsPlace) {
  for (int first = 0; first < 256; ++first) {
    Uuid id;
    for (std::size_t i = 0; i < 16; ++i) id.bytes[i] = static_cast<std::uint8_t>(first + 37 * i);
    for (const bool upper : {false, true}) {
      std::string expected;
      for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) expected += '-';
        char pair[3];
        std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", id.bytes[i]);
        expected += pair;
      }
      char text[40];
      std::fill(std::begin(text), std::end(text), '#');
      char* end = write_uuid_text(text, id, upper);
      ASSERT_EQ(std::string(text, static_cast<std::size_t>(end - text)), expected);
      EXPECT_EQ(text[36], '#') << "nothing past the text";
      if (!upper) {
        EXPECT_EQ(to_string(id), expected);
      }
    }
  }
}

TEST(Uuid, RejectsMalformedText) {
  for (const char* bad : {"", "123e4567-e89b-12d3-a456-42661417400", "123e4567-e89b-12d3-a456-4266141740000",
                          "123e4567xe89b-12d3-a456-426614174000", "123e4567-e89b-12d3-a456-42661417400g",
                          "-123e4567e89b-12d3-a456-426614174000", "{123e4567-e89b-12d3-a456-426614174000"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_uuid(bad));
  }
}

// The accepted forms spelled out one character at a time, to hold the
// table-driven parser to.
std::optional<Uuid> parse_uuid_slowly(std::string_view text) {
  if (text.size() == 45 && text.substr(0, 9) == "urn:uuid:") {
    text = text.substr(9);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  const bool hyphens = text.size() == 36;
  if (!hyphens && text.size() != 32) return std::nullopt;
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (c != '-') return std::nullopt;
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else {
      return std::nullopt;
    }
  }
  Uuid id;
  for (std::size_t i = 0; i < 16; ++i)
    id.bytes[i] = static_cast<std::uint8_t>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
  return id;
}

// Every byte value at every position of each form, and each form cut short
// or grown by one.
TEST(Uuid, ParsingAgreesWithTheFormsCharacterByCharacter) {
  const std::string hyphenated = "0f1E2d3c-4B5a-6978-8796-a5B4c3D2e1F0";
  std::string plain = hyphenated;
  std::erase(plain, '-');
  const std::vector<std::string> forms{hyphenated, plain, "{" + hyphenated + "}", "urn:uuid:" + hyphenated};
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    ASSERT_TRUE(parse_uuid(form));
    EXPECT_EQ(to_string(*parse_uuid(form)), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    for (std::size_t at = 0; at < form.size(); ++at) {
      std::string text = form;
      for (int byte = 0; byte < 256; ++byte) {
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(parse_uuid(text), parse_uuid_slowly(text)) << "byte " << byte << " at " << at;
      }
    }
    for (const std::string& text : {form.substr(0, form.size() - 1), form + "0", "0" + form}) {
      EXPECT_EQ(parse_uuid(text), parse_uuid_slowly(text)) << text;
      EXPECT_FALSE(parse_uuid(text)) << text;
    }
  }
}

TEST(Uuid, OrderIsBigEndianAndMatchesTextOrder) {
  ScopedSeededIds seed(7);
  std::vector<Uuid> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(new_uuid());
  auto by_value = ids;
  std::sort(by_value.begin(), by_value.end());
  auto by_text = ids;
  std::sort(by_text.begin(), by_text.end(), [](const Uuid& a, const Uuid& b) { return to_string(a) < to_string(b); });
  EXPECT_EQ(by_value, by_text);
  Uuid low, high;
  low.bytes[15] = 0xFF;
  high.bytes[0] = 0x01;
  EXPECT_LT(low, high);
}

TEST(Uuid, OrderIsTheUnsignedByteOrderFromFirstToLast) {
  // Ids that differ first at either end of either half, where a byte swap
  // or a signed compare would go wrong; the bytes after it disagree the
  // other way.
  struct Step {
    std::uint8_t low, high;
  };
  for (const int at : {0, 1, 7, 8, 9, 15}) {
    for (const Step step : {Step{0x00, 0x01}, Step{0x7F, 0x80}, Step{0xFE, 0xFF}}) {
      SCOPED_TRACE(at);
      Uuid a, b;
      a.bytes[static_cast<std::size_t>(at)] = step.low;
      b.bytes[static_cast<std::size_t>(at)] = step.high;
      for (std::size_t k = static_cast<std::size_t>(at) + 1; k < 16; ++k) a.bytes[k] = 0xFF;
      EXPECT_EQ(a <=> b, std::strong_ordering::less);
      EXPECT_EQ(b <=> a, std::strong_ordering::greater);
      EXPECT_EQ(a <=> a, std::strong_ordering::equal);
    }
  }
  ScopedSeededIds seed(11);
  for (int i = 0; i < 100; ++i) {
    Uuid a = new_uuid(), b = new_uuid();
    if (i % 3 == 0) {  // equal but for one byte
      b.bytes = a.bytes;
      b.bytes[static_cast<std::size_t>(15 - i % 16)] ^= static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(a <=> b, a.bytes <=> b.bytes);
  }
  constexpr Uuid kLow{{0x01, 0xFF}};
  constexpr Uuid kHigh{{0x02}};
  static_assert(kLow < kHigh && (kHigh <=> kHigh) == 0);
}

TEST(IdSource, FreshIdsAreVersion4AndSeededSourcesRepeat) {
  std::vector<Uuid> first, second;
  {
    ScopedSeededIds seed(42);
    for (int i = 0; i < 5; ++i) first.push_back(new_uuid());
  }
  {
    ScopedSeededIds seed(42);
    for (int i = 0; i < 5; ++i) second.push_back(new_uuid());
  }
  EXPECT_EQ(first, second);
  const Uuid random = new_uuid();
  EXPECT_NE(random, first[0]);
  for (const Uuid& id : {first[0], first[4], random}) {
    EXPECT_EQ(id.bytes[6] >> 4, 4);
    EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);
  }
}

TEST(IdSource, SeedsNestAndRestore) {
  ScopedSeededIds outer(1);
  const Uuid a = new_uuid();
  {
    ScopedSeededIds inner(1);
    EXPECT_EQ(new_uuid(), a);
  }
  ScopedSeededIds again(1);
  EXPECT_EQ(new_uuid(), a);
}

// Work moved to another thread draws the ids the owner would have drawn,
// and the owner then goes on where the helper stopped.
TEST(IdSource, AHelperThreadContinuesTheOwnersSequence) {
  std::vector<Uuid> alone;
  {
    ScopedSeededIds seed(9);
    for (int i = 0; i < 6; ++i) alone.push_back(new_uuid());
  }
  ScopedSeededIds seed(9);
  std::vector<Uuid> handed;
  handed.push_back(new_uuid());
  const IdSourceState start = current_id_source();
  IdSourceState after;
  std::thread helper([&] {
    const ScopedIdSource ids(start);
    for (int i = 0; i < 3; ++i) handed.push_back(new_uuid());
    after = current_id_source();
  });
  helper.join();
  continue_id_source(after);
  handed.push_back(new_uuid());
  handed.push_back(new_uuid());
  EXPECT_EQ(handed, alone);

  // A random source has nothing to hand over: the owner's position stays.
  const IdSourceState position = current_id_source();
  continue_id_source(IdSourceState{});
  EXPECT_EQ(current_id_source(), position);
}

TEST(IdHash, SetsCompareByContentAndSortStably) {
  ScopedSeededIds seed(3);
  IdSet a, b;
  std::vector<Uuid> ids;
  for (int i = 0; i < 50; ++i) ids.push_back(new_uuid());
  for (const auto& id : ids) a.insert(id);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) b.insert(*it);
  EXPECT_EQ(a, b);
  auto sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted_ids(a), sorted);
}

// Large lists go in by buckets: the members must be those of inserting one
// by one, into an empty set and into one that holds some of them already
// (repeats within the list too), on either side of the size where the order
// changes.
TEST(IdHash, InsertingAListKeepsEveryIdOnce) {
  ScopedSeededIds seed(4);
  for (const std::size_t count : {100u, 4095u, 4096u, 50'000u}) {
    std::vector<Uuid> ids;
    for (std::size_t i = 0; i < count; ++i) ids.push_back(new_uuid());
    IdSet fresh;
    insert_ids(fresh, ids);
    EXPECT_EQ(fresh, IdSet(ids.begin(), ids.end()));
    for (std::size_t i = 0; i < count; i += 7) ids.push_back(ids[i]);
    IdSet one_by_one, listed;
    for (std::size_t i = 0; i < count; i += 3) {
      one_by_one.insert(ids[i]);
      listed.insert(ids[i]);
    }
    const Uuid outsider = new_uuid();
    one_by_one.insert(outsider);
    listed.insert(outsider);
    for (const Uuid& id : ids) one_by_one.insert(id);
    insert_ids(listed, ids);
    EXPECT_EQ(listed.size(), count + 1);
    EXPECT_EQ(listed, one_by_one);
    EXPECT_EQ(sorted_ids(listed), sorted_ids(one_by_one));
  }
}

// Tables of a power-of-two size take the hash's low bits: ids that differ
// in one byte only (counted ids, or one word fixed) must still spread over
// them about as random values would (4096 into 4096 slots fill ~2589).
TEST(IdHash, SpreadsIdsDifferingInOneWordOverTheLowBits) {
  const IdHash hash;
  for (const std::size_t word : {0u, 1u}) {
    std::vector<bool> used(4096);
    std::size_t filled = 0;
    for (std::uint64_t n = 0; n < 4096; ++n) {
      Uuid id;
      for (int b = 0; b < 8; ++b) id.bytes[8 * word + 7 - b] = static_cast<std::uint8_t>(n >> (8 * b));
      const std::size_t slot = hash(id) & 4095;
      if (!used[slot]) ++filled;
      used[slot] = true;
    }
    EXPECT_GT(filled, 2450u) << word;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
