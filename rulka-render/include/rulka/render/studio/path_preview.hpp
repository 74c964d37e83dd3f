#pragma once
// The diffuse path preview as the viewport renderer sees it. The tracer
// itself is not built yet: create_path_preview gives nothing, so the
// renderer never holds one, and the other calls are the seams it will fill.
// The record's fields are those the viewport reads; the redraw and progress
// rules over them are complete.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "rulka/core/document/project_model.hpp"
#include "rulka/render/gl_objects.hpp"
#include "rulka/render/scene_records.hpp"
#include "rulka/render/viewport_camera.hpp"
#include "rulka/render/viewport_types.hpp"

namespace rulka::render {

// Shared with the completion watch of a submitted dispatch.
struct PathPreviewShared {
  std::atomic<bool> in_flight{false};  // set while a submitted dispatch runs
};

struct PathPreview {
  bool active = false;             // the preview is switched on
  bool hierarchy_pending = false;  // the worker is building a hierarchy
  bool scene_waiting = false;      // a prepared scene waits for a worker
  std::shared_ptr<PathPreviewShared> shared = std::make_shared<PathPreviewShared>();
  bool scene_uploaded = false;  // a hierarchy was uploaded
  bool has_film = false;        // the accumulation film fits the tracing limits
  std::uint32_t film_width = 0;
  std::uint32_t film_height = 0;
  std::uint32_t completed_tile_passes = 0;  // each adds 2 samples to one 128 x 128 tile
  std::uint32_t target_samples = 0;         // even
  bool dispatched_this_frame = false;
};

// (0 tracing or idle, 1 unavailable, 2 no preview)
struct PathPreviewProgress {
  std::uint32_t completed = 0;
  std::uint32_t target = 0;
  std::uint8_t status = 2;
  friend constexpr bool operator==(const PathPreviewProgress&, const PathPreviewProgress&) = default;
};

// Tile passes that reach the target: ceil(w / 128) ceil(h / 128) (target / 2).
std::uint64_t path_preview_tile_passes(const PathPreview& preview);
// Work left: a hierarchy or scene pending, a dispatch in flight, or an
// uploaded scene short of its tile passes.
bool path_preview_has_work(const PathPreview& preview);
// Samples counted two per finished pass (a pass still in flight not yet),
// out of two per needed pass.
PathPreviewProgress path_preview_progress_of(const PathPreview* preview);

std::optional<PathPreview> create_path_preview();
void update_path_preview_scene(PathPreview& preview, bool has_scene, std::span<const DrawRecord> records,
                               const ProjectModel& model);
void step_path_preview(PathPreview& preview, const ViewportCamera& camera, const ViewportRect& rect);
void composite_path_preview(PathPreview& preview, const SurfaceTarget& target, const ViewportRect& rect);
// After the frame's commands were submitted: clears dispatched_this_frame
// and arranges for in_flight to clear when the dispatch completes.
void watch_path_preview_submission(PathPreview& preview);

}  // namespace rulka::render
