#pragma once
// Cancel checks and progress reports in the outer loops of long edits
// (rulka/base/work_progress.hpp). A loop calls outer_step(i, n) at the top of
// its step i of n: once every kOuterStepStride steps it checks for a cancel
// (which throws WorkCancelled) and reports i / n of the span [begin, end] of
// the current stage; every other step costs one test. On a thread bound to
// no work both calls do nothing.
#include <cstddef>

#include "rulka/base/work_progress.hpp"

namespace rulka::detail {

inline constexpr std::size_t kOuterStepStride = 1024;

inline void outer_step(std::size_t done, std::size_t total, float begin = 0.0f, float end = 1.0f) {
  if (done % kOuterStepStride != 0) return;
  check_cancelled();
  const float share = total == 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
  report_progress(begin + (end - begin) * share);
}

// The same at a boundary between stages: always checks and reports.
inline void stage_step(float done) {
  check_cancelled();
  report_progress(done);
}

}  // namespace rulka::detail
