#pragma once
// Frame timing for the viewport's diagnostics line: the GPU time of a
// sampled frame (two timestamp queries around everything the frame draws,
// GUI included) and the time frames were deferred because the GPU was still
// busy. A sample starts at most every 500 ms and never while the previous
// readback is unanswered; results are polled a frame later without waiting.
//
// The application owns one FrameTiming beside the renderer and calls, each
// frame: frame_timing_track_wait before drawing, frame_timing_begin before
// the frame's first GL command, frame_timing_end after the GUI pass,
// frame_timing_read_back after the buffers were swapped. It reads gpu_ms and
// takes wait_total (setting it to zero).
//
// The *_step functions are the same rules without GL, for tests: they take
// what the GL side observed and say what it must do.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "rulka/render/gl/gl_objects.hpp"

namespace rulka::render {

using FrameClock = std::chrono::steady_clock;

struct FrameTimestampQueries {
  GlObject start;  // "Frame timing start"
  GlObject end;    // "Frame timing end"
};

struct FrameTiming {
  std::optional<double> gpu_ms;       // the last completed sample; cleared by a failed one
  bool pending_readback = false;      // a sample's timestamps are awaited
  FrameClock::duration wait_total{};  // deferred time since the application last took it
  std::optional<FrameClock::time_point> last_sample;
  std::optional<FrameClock::time_point> wait_started;
  std::optional<FrameTimestampQueries> query_set;  // absent without timestamp queries
  double timestamp_period = 1.0;                   // nanoseconds per tick
  bool sampled_this_frame = false;
  std::function<FrameClock::time_point()> clock = [] { return FrameClock::now(); };
};

// GL always counts timestamps in nanoseconds.
FrameTiming create_frame_timing();

// Busy-queue clock: starts when the queue is first seen busy, and adds the
// time since then to wait_total when it is seen idle again.
void frame_timing_track_wait(FrameTiming& timing, bool queue_idle);

// What polling the pending readback found.
enum class TimestampPoll : std::uint8_t { not_ready, failed, ready };
struct TimestampReadback {
  TimestampPoll status = TimestampPoll::not_ready;
  std::uint64_t start_tick = 0;
  std::uint64_t end_tick = 0;
};

// Takes a finished readback into gpu_ms (end before start, a period that is
// not positive or a result that is not finite clear it), then decides
// whether this frame writes the start timestamp. `polled` is the poll of the
// pending readback; it is read only while one is pending.
bool frame_timing_begin_step(FrameTiming& timing, const TimestampReadback& polled);
// Whether the frame writes the end timestamp.
bool frame_timing_end_step(const FrameTiming& timing);
// Marks a sampled frame submitted; returns whether a readback is now
// pending (only when the timestamps exist).
bool frame_timing_read_back_step(FrameTiming& timing);

// The GL forms.
void frame_timing_begin(FrameTiming& timing);
void frame_timing_end(FrameTiming& timing);
void frame_timing_read_back(FrameTiming& timing);

}  // namespace rulka::render
