/*
 * Measures GPU time with a pair of timestamp queries and adds up on the CPU clock how long the
 * queue stays busy. The calls belong in the order begin, end, read back; a later begin then
 * collects the result. The step functions hold the decisions and make no GL calls, while begin and
 * end issue the queries.
 */
#include "rulka/render/frame/frame_timing.hpp"

#include <cmath>

#include "gl/gl_support.hpp"

namespace rulka::render {

// If either query is missing, query_set stays empty and no GPU samples are taken; wait tracking
// still works.
FrameTiming create_frame_timing() {
  FrameTiming timing;
  GLuint ids[2] = {0, 0};
  glCreateQueries(GL_TIMESTAMP, 2, ids);
  if (ids[0] != 0 && ids[1] != 0) {
    detail::set_label(GL_QUERY, ids[0], "Frame timing start");
    detail::set_label(GL_QUERY, ids[1], "Frame timing end");
    timing.query_set =
        FrameTimestampQueries{GlObject(GlObjectKind::query, ids[0]), GlObject(GlObjectKind::query, ids[1])};
  }
  // OpenGL timestamps are in nanoseconds, so 2,500,000 ticks make 2.5 ms.
  timing.timestamp_period = 1.0;
  return timing;
}

void frame_timing_track_wait(FrameTiming& timing, bool queue_idle) {
  if (queue_idle) {
    if (timing.wait_started) {
      timing.wait_total += timing.clock() - *timing.wait_started;
      timing.wait_started.reset();
    }
  } else if (!timing.wait_started) {
    // Further busy calls keep the first start, so one wait is not cut into pieces.
    timing.wait_started = timing.clock();
  }
}

// Returns whether to write a start stamp now. After a finished or failed readback it goes on, so
// one call can collect a sample and start the next.
bool frame_timing_begin_step(FrameTiming& timing, const TimestampReadback& polled) {
  if (timing.pending_readback) {
    switch (polled.status) {
      case TimestampPoll::not_ready:
        // No new sample while one is in flight.
        timing.sampled_this_frame = false;
        return false;
      case TimestampPoll::failed:
        timing.pending_readback = false;
        timing.gpu_ms.reset();
        break;
      case TimestampPoll::ready: {
        timing.pending_readback = false;
        timing.gpu_ms.reset();
        // Unsigned ticks would wrap if the end came first; gpu_ms then stays empty.
        if (polled.end_tick >= polled.start_tick) {
          const double ms =
              static_cast<double>(polled.end_tick - polled.start_tick) * timing.timestamp_period / 1'000'000.0;
          if (std::isfinite(ms) && timing.timestamp_period > 0) timing.gpu_ms = ms;
        }
        break;
      }
    }
  }
  timing.sampled_this_frame = false;
  // The half second counts from the last read back step, not from the last begin.
  if (timing.last_sample && timing.clock() - *timing.last_sample < std::chrono::milliseconds(500)) return false;
  if (!timing.query_set) return false;
  timing.sampled_this_frame = true;
  return true;
}

bool frame_timing_end_step(const FrameTiming& timing) { return timing.sampled_this_frame && timing.query_set; }

bool frame_timing_read_back_step(FrameTiming& timing) {
  if (!timing.sampled_this_frame) return false;
  timing.sampled_this_frame = false;
  timing.last_sample = timing.clock();
  if (!timing.query_set) return false;
  timing.pending_readback = true;
  return true;
}

void frame_timing_begin(FrameTiming& timing) {
  TimestampReadback polled;
  if (timing.pending_readback && timing.query_set) {
    GLint available = 0;
    // The end stamp is issued last, so polling it covers both, and reading only once it is
    // available avoids stalling the CPU.
    glGetQueryObjectiv(timing.query_set->end.id(), GL_QUERY_RESULT_AVAILABLE, &available);
    if (available != 0) {
      GLuint64 start = 0;
      GLuint64 end = 0;
      glGetQueryObjectui64v(timing.query_set->start.id(), GL_QUERY_RESULT, &start);
      glGetQueryObjectui64v(timing.query_set->end.id(), GL_QUERY_RESULT, &end);
      polled = {TimestampPoll::ready, start, end};
    }
  }
  if (frame_timing_begin_step(timing, polled)) glQueryCounter(timing.query_set->start.id(), GL_TIMESTAMP);
}

void frame_timing_end(FrameTiming& timing) {
  if (frame_timing_end_step(timing)) glQueryCounter(timing.query_set->end.id(), GL_TIMESTAMP);
}

void frame_timing_read_back(FrameTiming& timing) {
  // GL answers the queries by themselves; the next begin polls them.
  frame_timing_read_back_step(timing);
}

}  // namespace rulka::render
