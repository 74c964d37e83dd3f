#include "rulka/render/gl/frame_memory.hpp"

#include <new>

namespace rulka::render {
namespace {

// Frames run on the main thread: a test's request is that thread's.
thread_local std::optional<FrameStage> failing_stage;

}  // namespace

void allocation_checkpoint(FrameStage stage) {
  if (failing_stage != stage) return;
  failing_stage.reset();
  throw std::bad_alloc();
}

void fail_next_allocation_at(std::optional<FrameStage> stage) { failing_stage = stage; }

}  // namespace rulka::render
