/*
 * Measures a preview's progress in passes over 128-pixel tiles, each pass counting as two samples.
 * The work and progress queries compare the completed passes with a total derived from the film
 * size and the sample target. Both also read an in-flight flag in shared state that may be null,
 * loaded with acquire order to pair with the release store made after a dispatched frame.
 */
#include "rulka/render/studio/path_preview.hpp"

#include <algorithm>
#include <limits>

namespace rulka::render {
namespace {

// Rounds up, so 129 pixels need 2 tiles; widening first keeps the added 127 from wrapping near the
// 32-bit limit.
std::uint64_t tiles_across(std::uint32_t pixels) { return (static_cast<std::uint64_t>(pixels) + 127) / 128; }

std::uint32_t saturate_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// The halving drops an odd sample: 256 x 129 pixels at 5 samples give 2 * 2 * 2 = 8 passes.
std::uint64_t path_preview_tile_passes(const PathPreview& preview) {
  return tiles_across(preview.film_width) * tiles_across(preview.film_height) * (preview.target_samples / 2);
}

bool path_preview_has_work(const PathPreview& preview) {
  if (!preview.active) return false;
  if (preview.hierarchy_pending || preview.scene_waiting) return true;
  if (preview.shared && preview.shared->in_flight.load(std::memory_order_acquire)) return true;
  return preview.scene_uploaded && preview.completed_tile_passes < path_preview_tile_passes(preview);
}

PathPreviewProgress path_preview_progress_of(const PathPreview* preview) {
  if (preview == nullptr || !preview->active) return {0, 0, 2};
  if (preview->hierarchy_pending || preview->scene_waiting || !preview->scene_uploaded) return {0, 0, 0};
  const bool in_flight = preview->shared && preview->shared->in_flight.load(std::memory_order_acquire);
  std::uint64_t passes = preview->completed_tile_passes;
  // A pass still in flight is not reported as done: 5 completed passes show as 8, not 10.
  if (in_flight && passes > 0) --passes;
  else if (in_flight) passes = 0;
  return {saturate_u32(2 * passes), saturate_u32(2 * path_preview_tile_passes(*preview)),
          static_cast<std::uint8_t>(preview->has_film ? 0 : 1)};
}

std::optional<PathPreview> create_path_preview() { return std::nullopt; }

void update_path_preview_scene(PathPreview& preview, bool has_scene, std::span<const DrawRecord>,
                               const ProjectModel&) {
  if (!has_scene) preview.scene_uploaded = false;
}

void step_path_preview(PathPreview&, const ViewportCamera&, const ViewportRect&) {}

void composite_path_preview(PathPreview&, const SurfaceTarget&, const ViewportRect&) {}

void watch_path_preview_submission(PathPreview& preview) {
  if (!preview.dispatched_this_frame) return;
  preview.dispatched_this_frame = false;
  // The tracer has no GPU work of its own yet, so nothing stays in flight.
  if (preview.shared) preview.shared->in_flight.store(false, std::memory_order_release);
}

}  // namespace rulka::render
