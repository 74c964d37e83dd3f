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

}  // namespace rulka::render
