// The shared id table in its growing mode: every id stays findable through
// each doubling, a repeated id keeps one entry (the later index wins), and
// a table reserved up front or grown gives the same answers.
#include <gtest/gtest.h>

#include <cstdint>

#include "mesh/index_tables.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(IdIndexTableGrowing, KeepsEveryIdThroughDoublings) {
  for (const std::size_t reserved : {std::size_t{0}, std::size_t{5000}}) {
    SCOPED_TRACE(reserved);
    detail::IdIndexTable table(0);
    table.reserve(reserved);
    EXPECT_EQ(table.find(test::id_of(1)), detail::kNoIndex);
    for (std::uint32_t n = 1; n <= 3000; ++n) EXPECT_EQ(table.assign_growing(test::id_of(n), n - 1), detail::kNoIndex);
    EXPECT_EQ(table.assign_growing(test::id_of(7), 9000), 6u);
    EXPECT_EQ(table.grown_count(), 3000u);
    for (std::uint32_t n = 1; n <= 3000; ++n) {
      ASSERT_EQ(table.find(test::id_of(n)), n == 7 ? 9000u : n - 1) << n;
    }
    EXPECT_EQ(table.find(test::id_of(3001)), detail::kNoIndex);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
