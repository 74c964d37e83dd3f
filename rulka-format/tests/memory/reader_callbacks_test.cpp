// An exception raised in one of expat's handlers (here running out of
// memory) reaches the reader's caller once the parser has returned, and the
// reader works as before afterwards: the SVG document reader and the XML
// property-list reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "rulka/format/plist/plist.hpp"
#include "rulka/format/svg/document.hpp"
#include "rulka/testing/failing_allocator.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using rulka::testing::AllocationFailures;
using rulka::testing::AllocationRule;

// A handler's own list is the first block this large.
constexpr std::size_t kFailFrom = 64 * 1024;

// A polygon of 12,000 points, whose numbers the start handler reads into
// one list of 96 kB.
std::string svg_with_a_long_polygon() {
  std::string points;
  for (int i = 0; i < 12'000; ++i) {
    const double angle = 6.283185307179586 * i / 12'000;
    points += std::to_string(50 + 40 * std::cos(angle)) + "," + std::to_string(50 + 40 * std::sin(angle)) + " ";
  }
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><polygon fill="#f00" points=")" + points +
         R"("/></svg>)";
}

// A string value of 200 kB, which the text handler gathers.
std::vector<std::uint8_t> plist_with_a_long_string() {
  const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>a</key><string>)" +
                           std::string(200'000, 'x') + "</string></dict></plist>";
  return {text.begin(), text.end()};
}

TEST(ReaderCallbacks, AnSvgHandlersExceptionReachesTheCaller) {
  const std::string svg = svg_with_a_long_polygon();
  bool caught = false;
  {
    const AllocationFailures failures(AllocationRule{.fail_from_bytes = kFailFrom});
    try {
      (void)parse_svg_document(svg, SvgImportOptions{});
    } catch (const std::bad_alloc&) {
      caught = true;
    }
    EXPECT_TRUE(failures.failed());
  }
  EXPECT_TRUE(caught);
  const auto read = parse_svg_document(svg, SvgImportOptions{});
  ASSERT_TRUE(read.has_value()) << static_cast<int>(read.error().error);
  EXPECT_EQ(read->solids.size(), 1u);
}

TEST(ReaderCallbacks, APropertyListHandlersExceptionReachesTheCaller) {
  const std::vector<std::uint8_t> bytes = plist_with_a_long_string();
  bool caught = false;
  {
    const AllocationFailures failures(AllocationRule{.fail_from_bytes = kFailFrom});
    try {
      (void)parse_plist(bytes);
    } catch (const std::bad_alloc&) {
      caught = true;
    }
    EXPECT_TRUE(failures.failed());
  }
  EXPECT_TRUE(caught);
  const auto read = parse_plist(bytes);
  ASSERT_TRUE(read.has_value()) << read.error().description;
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
