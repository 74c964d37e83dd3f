/*
 * Checks how decide_wait turns an optional redraw deadline and the current time into a wake-up
 * time, a frame request or neither, clearing the caller's deadline once it is reached.
 */
#include "app_handler.hpp"

#include <gtest/gtest.h>

namespace rulka::app {
namespace RULKA_UNITY_ID {

using std::chrono::milliseconds;

TEST(DecideWait, WithoutADeadlineTheLoopWaitsForEvents) {
  std::optional<LoopClock::time_point> deadline;
  const WaitDecision d = decide_wait(deadline, LoopClock::now());
  EXPECT_FALSE(d.wait_until.has_value());
  EXPECT_FALSE(d.redraw_now);
}

TEST(DecideWait, AFutureDeadlineWakesTheLoopThen) {
  const LoopClock::time_point now = LoopClock::now();
  std::optional<LoopClock::time_point> deadline = now + milliseconds(16);
  const WaitDecision d = decide_wait(deadline, now);
  ASSERT_TRUE(d.wait_until.has_value());
  EXPECT_EQ(*d.wait_until, now + milliseconds(16));
  EXPECT_FALSE(d.redraw_now);
  // The deadline stays set, so a later call can still turn it into a frame.
  EXPECT_TRUE(deadline.has_value());
}

TEST(DecideWait, AReachedDeadlineRequestsExactlyOneFrameAndWaits) {
  const LoopClock::time_point now = LoopClock::now();
  // Due exactly now counts as reached, and being 500 ms late still gives one frame.
  for (const auto due : {now, now - milliseconds(500)}) {
    std::optional<LoopClock::time_point> deadline = due;
    const WaitDecision first = decide_wait(deadline, now);
    EXPECT_TRUE(first.redraw_now);
    EXPECT_FALSE(first.wait_until.has_value());
    EXPECT_FALSE(deadline.has_value());
    // The same `now` again: only the cleared deadline prevents a second request.
    const WaitDecision second = decide_wait(deadline, now);
    EXPECT_FALSE(second.redraw_now);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
