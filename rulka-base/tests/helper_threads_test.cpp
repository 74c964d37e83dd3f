// run_indexed: every index runs once whatever the number of threads, and a
// failure reaches the caller after the threads have stopped.
#include "rulka/base/helper_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(RunIndexed, EveryIndexOnceOnAnyNumberOfHelpers) {
  // Covers no helpers, no work, and far more helpers than indexes.
  for (const std::size_t helpers : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
      // The counters are atomic because the body may run on several threads; a skipped index would
      // leave 0 and a repeated one 2.
      std::vector<std::atomic<int>> runs(count);
      run_indexed(count, helpers, [&](std::size_t i) { runs[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i << " of " << count << ", " << helpers;
    }
  }
}

TEST(RunIndexed, TheFirstFailureReachesTheCaller) {
  for (const std::size_t helpers : {std::size_t{0}, std::size_t{3}}) {
    std::atomic<int> ran{0};
    try {
      // Only index 100 throws, so the message is the same whichever thread runs it.
      run_indexed(500, helpers, [&](std::size_t i) {
        ran.fetch_add(1);
        if (i == 100) throw std::runtime_error("index 100");
      });
      ADD_FAILURE() << "no failure with " << helpers << " helpers";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "index 100");
    }
    // Indexes 0 to 100 make 101 runs. More may have started before the failure stops the work, so
    // the count has only a lower bound.
    EXPECT_GE(ran.load(), 101);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
