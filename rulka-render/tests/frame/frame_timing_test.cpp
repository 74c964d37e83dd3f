#include <gtest/gtest.h>

#include "rulka/render/frame/frame_timing.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using namespace std::chrono_literals;

// A FrameTiming on a hand-moved clock, with timestamp queries present (no GL
// objects: the step functions never touch them).
struct Timing {
  FrameClock::time_point now{};
  FrameTiming timing;
  Timing() {
    timing.clock = [this] { return now; };
    timing.query_set = FrameTimestampQueries{};
  }
  // One frame: begin, end, submit; returns whether it sampled.
  bool frame(const TimestampReadback& polled = {}) {
    const bool started = frame_timing_begin_step(timing, polled);
    const bool ended = frame_timing_end_step(timing);
    EXPECT_EQ(started, ended);
    frame_timing_read_back_step(timing);
    return started;
  }
};

TEST(FrameTiming, CompletedSampleGivesMilliseconds) {
  Timing t;
  ASSERT_TRUE(t.frame());
  EXPECT_TRUE(t.timing.pending_readback);
  t.now += 600ms;
  EXPECT_TRUE(t.frame({TimestampPoll::ready, 1000, 2'501'000}));
  ASSERT_TRUE(t.timing.gpu_ms);
  EXPECT_DOUBLE_EQ(*t.timing.gpu_ms, 2.5);
}

TEST(FrameTiming, SamplesAtMostEvery500Milliseconds) {
  Timing t;
  ASSERT_TRUE(t.frame());
  // The readback answers at once; frames 100 ms apart wait for 500 ms.
  t.now += 100ms;
  EXPECT_FALSE(t.frame({TimestampPoll::ready, 0, 10}));
  EXPECT_FALSE(t.timing.pending_readback);
  for (int i = 0; i < 3; ++i) {
    t.now += 100ms;
    EXPECT_FALSE(t.frame());
  }
  t.now += 100ms;  // 500 ms after the first submission
  EXPECT_TRUE(t.frame());
}

TEST(FrameTiming, NoNewSampleWhileAReadbackIsUnanswered) {
  Timing t;
  ASSERT_TRUE(t.frame());
  t.now += 2s;
  EXPECT_FALSE(t.frame({TimestampPoll::not_ready}));
  EXPECT_TRUE(t.timing.pending_readback);
  EXPECT_TRUE(t.frame({TimestampPoll::ready, 5, 6}));
}

TEST(FrameTiming, BadReadbacksClearTheReading) {
  struct Case {
    const char* what;
    TimestampReadback polled;
    double period;
  };
  const Case cases[] = {
      {"failed mapping", {TimestampPoll::failed, 0, 0}, 1.0},
      {"end before start", {TimestampPoll::ready, 10, 5}, 1.0},
      {"zero period", {TimestampPoll::ready, 5, 10}, 0.0},
  };
  for (const Case& c : cases) {
    Timing t;
    t.timing.gpu_ms = 1.0;
    t.timing.timestamp_period = c.period;
    t.frame();
    t.now += 1s;
    EXPECT_TRUE(t.frame(c.polled)) << c.what;  // the next sample starts normally
    EXPECT_FALSE(t.timing.gpu_ms) << c.what;
  }
}

TEST(FrameTiming, EndWithoutBeginRecordsNothing) {
  Timing t;
  EXPECT_FALSE(frame_timing_end_step(t.timing));
  EXPECT_FALSE(frame_timing_read_back_step(t.timing));
  EXPECT_FALSE(t.timing.last_sample);
  // Without timestamp queries nothing is ever sampled.
  Timing plain;
  plain.timing.query_set.reset();
  EXPECT_FALSE(plain.frame());
  EXPECT_FALSE(plain.timing.pending_readback);
}

TEST(FrameTiming, BusyQueueClockStartsOnce) {
  Timing t;
  frame_timing_track_wait(t.timing, false);
  t.now += 10ms;
  frame_timing_track_wait(t.timing, false);
  t.now += 15ms;
  frame_timing_track_wait(t.timing, true);
  EXPECT_EQ(t.timing.wait_total, 25ms);
  EXPECT_FALSE(t.timing.wait_started);
  t.now += 40ms;
  frame_timing_track_wait(t.timing, true);
  EXPECT_EQ(t.timing.wait_total, 25ms);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
