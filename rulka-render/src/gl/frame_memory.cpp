#include "rulka/render/gl/frame_memory.hpp"

#include <new>
#include <utility>

namespace rulka::render {
namespace {

// Frames run on the main thread: a test's request is that thread's.
thread_local std::optional<FrameStage> failing_stage;
thread_local bool failing_gpu_storage = false;

// 64 TiB: beyond what any driver backs.
constexpr std::uint64_t kImpossibleStorage = std::uint64_t{1} << 46;

}  // namespace

void allocation_checkpoint(FrameStage stage) {
  if (failing_stage != stage) return;
  failing_stage.reset();
  throw std::bad_alloc();
}

void fail_next_allocation_at(std::optional<FrameStage> stage) { failing_stage = stage; }

void fail_next_gpu_storage(bool fail) { failing_gpu_storage = fail; }

std::uint64_t gpu_storage_request(std::uint64_t bytes) {
  return std::exchange(failing_gpu_storage, false) ? kImpossibleStorage : bytes;
}

}  // namespace rulka::render
