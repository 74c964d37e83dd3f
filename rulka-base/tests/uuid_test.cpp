#include <gtest/gtest.h>

#include <algorithm>

#include "rulka/base/id_hash.hpp"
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

TEST(Uuid, RejectsMalformedText) {
  for (const char* bad : {"", "123e4567-e89b-12d3-a456-42661417400", "123e4567-e89b-12d3-a456-4266141740000",
                          "123e4567xe89b-12d3-a456-426614174000", "123e4567-e89b-12d3-a456-42661417400g",
                          "-123e4567e89b-12d3-a456-426614174000", "{123e4567-e89b-12d3-a456-426614174000"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_uuid(bad));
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

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
