// Long work's cancel and progress: a cancel reaches the work's checks on
// every thread doing it, progress maps through nested stages and never goes
// back, and unbound threads are not affected.
#include "rulka/base/work_progress.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rulka/base/helper_threads.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(WorkProgress, AnUnboundThreadIsNeverCancelled) {
  WorkProgress other;
  // The cancel is set on an object this thread never binds with a WorkScope, so neither the check
  // nor the report below may touch it.
  other.request_cancel();
  EXPECT_EQ(current_work(), nullptr);
  EXPECT_NO_THROW(check_cancelled());
  report_progress(0.5f);
  EXPECT_EQ(other.fraction(), 0.0f);
}

TEST(WorkProgress, ACancelThrowsAtTheNextCheckAndTheScopeUnbinds) {
  WorkProgress work;
  {
    const WorkScope scope(&work);
    EXPECT_NO_THROW(check_cancelled());
    work.request_cancel();
    EXPECT_THROW(check_cancelled(), WorkCancelled);
  }
  EXPECT_EQ(current_work(), nullptr);
  // The request on `work` still stands; the check passes only because the scope's end left the
  // thread without bound work.
  EXPECT_NO_THROW(check_cancelled());
}

TEST(WorkProgress, StagesMapProgressIntoTheirShareAndItNeverGoesBack) {
  WorkProgress work;
  const WorkScope scope(&work);
  {
    const ProgressStage second_half(0.5f, 1.0f);
    report_progress(0.5f);
    EXPECT_NEAR(work.fraction(), 0.75f, 1e-6f);
    {
      // Nested shares multiply: 0.8 of the outer 0.5 to 1.0 is 0.5 + 0.8 * 0.5 = 0.9, so a report
      // of 0 here already reads 0.9.
      const ProgressStage last_tenth(0.8f, 1.0f);
      report_progress(0.0f);
      EXPECT_NEAR(work.fraction(), 0.9f, 1e-6f);
    }
  }
  // With both stages closed this means 0.1 of the whole, below the 0.9 reached, so the fraction
  // stays.
  report_progress(0.1f);
  EXPECT_NEAR(work.fraction(), 0.9f, 1e-6f);
  report_progress(2.0f);
  EXPECT_EQ(work.fraction(), 1.0f);
}

TEST(WorkProgress, HelperThreadsOfRunIndexedSeeTheCancel) {
  WorkProgress work;
  std::atomic<int> ran{0};
  const WorkScope scope(&work);
  EXPECT_THROW(run_indexed(10000, 3,
                           [&](std::size_t i) {
                             // Item 50 cancels and then fails its own check before counting
                             // itself, so `ran` stays below 10000 however the threads interleave.
                             if (i == 50) work.request_cancel();
                             check_cancelled();
                             ran.fetch_add(1);
                           }),
               WorkCancelled);
  EXPECT_LT(ran.load(), 10000);
}

TEST(WorkProgress, HelperThreadsReportInTheCallersStage) {
  WorkProgress work;
  const WorkScope scope(&work);
  const ProgressStage stage(0.0f, 0.5f);
  // A helper that missed the stage would report 1.0 of the whole, and the fraction could not come
  // back down to 0.5.
  run_indexed(4, 3, [&](std::size_t) { report_progress(1.0f); });
  EXPECT_NEAR(work.fraction(), 0.5f, 1e-6f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
