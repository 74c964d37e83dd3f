#pragma once
// The diffuse path preview: a progressive GPU path tracer drawn over the
// studio image. It keeps one film entry per viewport pixel and adds two
// samples to one 128 x 128 tile per frame, tiles spiralling out from the
// centre, until every pixel holds the sample cap.
//
// Per frame the viewport renderer calls step_path_preview before drawing,
// composite_path_preview inside the viewport render (after the studio
// frame) and watch_path_preview_submission after submitting. The scene comes
// from update_path_preview_scene at each scene sync; its hierarchy is built
// on a worker thread the preview owns (dropping the preview joins it).
//
// At most one dispatch is in flight: a fence set after the frame's submit
// stands for the queue's completion callback and is polled, never waited on.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/gl/gl_objects.hpp"
#include "rulka/render/gl/viewport_types.hpp"
#include "rulka/render/path/trace_bvh.hpp"
#include "rulka/render/path/trace_scene.hpp"
#include "rulka/render/scene/scene_records.hpp"
#include "rulka/render/studio/studio_records.hpp"

namespace rulka::render {

// The studio's scene light record; in the tracer's copy parameters.w holds
// whether the light casts shadows (1 or 0) instead of a shadow layer.
using TraceLight = SceneLightRecord;

// The path tracer's environment table: 128 rows of polar angle from +Y by
// 256 columns of azimuth, linear radiance with the cumulative probability
// of importance sampling in w (0.95 by luminance x solid angle, 0.05 by
// solid angle alone; the last cell exactly 1). The fallback sky without an
// image.
std::vector<TraceVec4> build_environment_cells(std::string_view identifier);

// The tracer's parameters, 176 bytes, laid out as its uniform block.
struct TraceParams {
  TraceVec4 origin{};     // ray origin at the top-left corner
  TraceVec4 ox{};         // origin change across the width (parallel views)
  TraceVec4 oy{};         // origin change down the height (parallel views)
  TraceVec4 direction{};  // unnormalised direction at the top-left corner
  TraceVec4 dx{};         // direction change across the width (perspective)
  TraceVec4 dy{};
  TraceUVec4 image{};  // width, height, light count | 1 << 31 with scene lights, target is sRGB
  TraceUVec4 tile{};   // pixel origin x, y; highlighted tile (1-based, 0 none); border width
  TraceVec4 background{0.0100228256f, 0.0153252035f, 0.0245150104f, 0.0f};
  TraceVec4 environment{};
  TraceVec4 presentation{};
  friend bool operator==(const TraceParams&, const TraceParams&) = default;
};
static_assert(sizeof(TraceParams) == 176);

inline constexpr std::uint32_t kTraceTile = 128;
inline constexpr std::size_t kEnvironmentCells = 32768;

// A GL fence (GLsync) with its owner; empty without a context.
class GlFence {
 public:
  GlFence() = default;
  explicit GlFence(void* sync) : sync_(sync) {}
  GlFence(GlFence&& other) noexcept : sync_(std::exchange(other.sync_, nullptr)) {}
  GlFence& operator=(GlFence&& other) noexcept {
    if (this != &other) {
      reset();
      sync_ = std::exchange(other.sync_, nullptr);
    }
    return *this;
  }
  GlFence(const GlFence&) = delete;
  GlFence& operator=(const GlFence&) = delete;
  ~GlFence() { reset(); }
  void* get() const { return sync_; }
  explicit operator bool() const { return sync_ != nullptr; }
  void reset();

 private:
  void* sync_ = nullptr;
};

// Shared with whoever watches a submitted dispatch.
struct PathPreviewShared {
  std::atomic<bool> in_flight{false};  // the busy flag: a dispatch runs
};

struct PathPreview {
  bool active = false;             // enabled: studio and path preview both on
  bool hierarchy_pending = false;  // a worker is building a hierarchy
  bool scene_waiting = false;      // a triangle list waits for a worker
  std::shared_ptr<PathPreviewShared> shared = std::make_shared<PathPreviewShared>();
  bool scene_uploaded = false;  // triangles and nodes are on the GPU
  bool has_film = false;        // the film exists within the device limits
  std::uint32_t film_width = 0;
  std::uint32_t film_height = 0;
  std::uint32_t completed_tile_passes = 0;  // the dispatch counter
  std::uint32_t target_samples = 2;         // the sample cap, even, 2..1024
  bool dispatched_this_frame = false;       // submission pending

  bool tile_border = true;
  bool reset_pending = true;
  bool target_srgb = true;

  // CPU scene state.
  std::vector<TraceLight> lights;
  PaintTables paint;
  std::vector<TraceVec4> environment_cells = std::vector<TraceVec4>(kEnvironmentCells);
  std::string environment_name;
  TraceVec4 environment_lane{};
  TraceVec4 presentation_lane{};
  bool scene_lights = false;

  // Hand-over to and from the hierarchy worker.
  std::optional<std::vector<TraceTriangle>> pending;
  std::shared_ptr<BvhChannel> channel;
  std::uint64_t generation = 0;
  bool worker_failed = false;  // the last worker could not be started

  std::vector<std::array<std::uint32_t, 2>> tile_order;
  std::array<std::byte, sizeof(TraceParams)> last_params{};
  TraceParams params;

  // GPU side; empty in a record made without a context.
  GlObject trace_program;
  GlObject display_program;
  GlObject screen_vertices;  // an empty vertex array for the full-screen triangle
  GlObject params_buffer;
  GlObject triangles_buffer;
  GlObject nodes_buffer;
  GlObject film_buffer;
  GlObject lights_buffer;
  GlObject environment_buffer;
  GlObject materials_buffer;
  GlObject indices_buffer;
  bool bindings_ready = false;
  GlFence fence;  // of the last submitted dispatch
  std::uint64_t max_storage_bytes = 134'217'728;

  // Last, so it is joined before anything it could reach is gone.
  std::jthread worker;
};

// (0 tracing or idle, 1 unavailable, 2 no preview)
struct PathPreviewProgress {
  std::uint32_t completed = 0;
  std::uint32_t target = 0;
  std::uint8_t status = 2;
  friend constexpr bool operator==(const PathPreviewProgress&, const PathPreviewProgress&) = default;
};

// Tile passes that reach the cap: ceil(w / 128) ceil(h / 128) (cap / 2).
std::uint64_t path_preview_tile_passes(const PathPreview& preview);
// Work left: a hierarchy or scene pending, a dispatch in flight, or an
// uploaded scene short of its tile passes.
bool path_preview_has_work(const PathPreview& preview);
// Samples counted two per finished pass (a pass still in flight not yet),
// out of two per needed pass.
PathPreviewProgress path_preview_progress_of(const PathPreview* preview);

// Tiles of a width x height film as pixel origins, spiralling out from the
// centre tile: k = 1, 2, ... steps right then down (k odd) or left then up
// (k even), cells outside the grid skipped. A 0 size counts as 1.
std::vector<std::array<std::uint32_t, 2>> spiral_tile_order(std::uint32_t width, std::uint32_t height);

// The ray lanes of the parameters (origin, ox, oy, direction, dx, dy) for a
// width x height film seen through the camera.
void set_trace_camera(TraceParams& params, const ViewportCamera& camera, std::uint32_t width, std::uint32_t height);

// Needs a current GL 4.5 context; nothing when the programs cannot be built.
// `target_srgb`: the composite draws into an sRGB target (the shader then
// leaves the encoding to the target).
std::optional<PathPreview> create_path_preview(bool target_srgb = true);
void update_path_preview_scene(PathPreview& preview, bool enabled, const DrawList& records, const ProjectModel& model);
void step_path_preview(PathPreview& preview, const ViewportCamera& camera, const ViewportRect& rect);
void composite_path_preview(PathPreview& preview, const SurfaceTarget& target, const ViewportRect& rect);
// After the frame's commands were submitted: a dispatch of this frame gets a
// fence, whose signal clears the busy flag at a later step.
void watch_path_preview_submission(PathPreview& preview);
// Polls the fence without waiting; true when the busy flag is (now) clear.
bool poll_path_preview_fence(PathPreview& preview);

}  // namespace rulka::render
