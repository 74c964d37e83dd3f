#pragma once
// Out of memory on the frame path. Every stage of a frame may run out of
// memory (std::bad_alloc); the frame sequence catches it around the frame,
// drops what the frame was building (recover_from_out_of_memory in
// viewport_renderer.hpp) and says so, and the next frame draws less. The
// document is never touched by a frame, so nothing of it is lost.
//
// The stages call allocation_checkpoint when they begin, so that a test can
// make each of them fail as memory would (fail_next_allocation_at); without
// a test's request a checkpoint does nothing.
#include <cstdint>
#include <optional>

namespace rulka::render {

enum class FrameStage : std::uint8_t {
  scene_sync,     // the snapshot of the shown document
  studio_upload,  // the studio's geometry and buffers
  path_upload,    // the path preview's triangles
  picking,        // picks under the pointer and in regions
  overlays,       // the overlay vertices
  interface,      // the interface's pass (called by the frame sequence)
};

// Throws std::bad_alloc when a test asked this stage to fail; that request
// is then used up.
void allocation_checkpoint(FrameStage stage);

// For tests: the next checkpoint of `stage` on this thread throws
// std::bad_alloc (none: no failure asked).
void fail_next_allocation_at(std::optional<FrameStage> stage);

// GL storage runs out in the driver: a buffer the renderer asks for and does
// not get (GL_OUT_OF_MEMORY) throws std::bad_alloc at once, as memory does,
// and the frame sequence takes that flag with the recovery.
//
// For tests: the next GL buffer storage asked for on this thread is asked at
// a size no driver gives, so that the driver itself refuses it.
void fail_next_gpu_storage(bool fail = true);
// The bytes to ask the driver for in place of `bytes` (the impossible size
// once after fail_next_gpu_storage).
std::uint64_t gpu_storage_request(std::uint64_t bytes);

}  // namespace rulka::render
