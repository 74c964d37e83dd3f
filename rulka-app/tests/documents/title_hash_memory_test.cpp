// The window title's hash runs as a helper thread's function: running out
// of memory there gives no value instead of ending the program, and the next
// hash is taken as usual.
#include <gtest/gtest.h>

#include <optional>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/testing/failing_allocator.hpp"
#include "title_hash.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

using rulka::testing::AllocationFailures;
using rulka::testing::AllocationRule;

TEST(TitleHash, AHashThatRunsOutOfMemoryGivesNoValue) {
  const Document document = create_editor(new_document());
  ProjectHashJob hashing;
  {
    // The hash's text comes in pieces of kilobytes; the job itself is small.
    const AllocationFailures failures(AllocationRule{.fail_from_bytes = 1024}, AllocationFailures::Threads::every_one);
    hashing.start(document);
    EXPECT_EQ(hashing.wait(document.revision), std::nullopt);
    EXPECT_TRUE(failures.failed());
  }
  EXPECT_FALSE(hashing.holds(document.revision));
  hashing.start(document);
  EXPECT_EQ(hashing.wait(document.revision), format::project_hash(document.model));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
