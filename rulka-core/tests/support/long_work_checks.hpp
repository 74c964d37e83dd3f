#pragma once
// Checks that a long edit honours the progress record its thread is bound
// to (rulka/base/work_progress.hpp): bound to work already asked to stop it
// throws WorkCancelled, and bound to live work it reports progress and gives
// exactly the result of an unbound run (same ids from the same seed).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"

namespace rulka::test {

// `run` makes the edit from a fixed input and returns its result's digest;
// it is called with the same id seed each time.
inline void expect_honours_work_progress(const char* name, const std::function<std::uint64_t()>& run) {
  SCOPED_TRACE(name);
  std::uint64_t unbound = 0;
  {
    ScopedSeededIds ids(91);
    unbound = run();
  }
  {
    WorkProgress progress;
    progress.request_cancel();
    WorkScope scope(&progress);
    ScopedSeededIds ids(91);
    EXPECT_THROW(run(), WorkCancelled);
  }
  WorkProgress progress;
  WorkScope scope(&progress);
  ScopedSeededIds ids(91);
  EXPECT_EQ(run(), unbound);
  EXPECT_GT(progress.fraction(), 0.0f);
}

}  // namespace rulka::test
