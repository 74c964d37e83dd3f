#pragma once
// The path-traced image export: renders the document through a private path
// preview at the render settings' size, on a thread of its own with a GL
// context of its own, and hands the finished RGBA image to the interface.
//
// The job owns its worker: dropping the job cancels and joins it. A
// cancelled job still delivers the samples rendered so far.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/render/frame/viewport_camera.hpp"

namespace rulka::render {

// sRGB-encoded RGBA, rows top to bottom, no padding.
struct PathRenderImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PathRenderRecord {
  std::mutex mutex;
  std::shared_ptr<const PathRenderImage> image;
  std::uint32_t completed = 0;  // tile-samples: 2 per finished dispatch
  std::uint32_t total = 0;      // sample cap x tiles, once the hierarchy is up
  bool finished = false;
  bool failed = false;
  bool cancelled = false;  // the loop ended on the cancel flag
};

struct PathRenderProgress {
  std::uint32_t completed = 0;
  std::uint32_t total = 0;
  bool finished = false;
  bool failed = false;
  bool cancelled = false;
  friend bool operator==(const PathRenderProgress&, const PathRenderProgress&) = default;
};

// Makes a GL 4.5 core context current on the calling thread and keeps it
// so while the returned holder lives; null when none can be made.
using GlContextMaker = std::function<std::shared_ptr<void>()>;

struct PathRenderLimits {
  std::uint64_t max_texture_size = 0;   // GL_MAX_TEXTURE_SIZE
  std::uint64_t max_storage_bytes = 0;  // GL_MAX_SHADER_STORAGE_BLOCK_SIZE
};

class PathRenderJob {
 public:
  PathRenderJob() = default;
  PathRenderJob(PathRenderJob&&) noexcept = default;
  PathRenderJob& operator=(PathRenderJob&& other) noexcept;
  PathRenderJob(const PathRenderJob&) = delete;
  PathRenderJob& operator=(const PathRenderJob&) = delete;
  ~PathRenderJob();

  std::shared_ptr<PathRenderRecord> record;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::jthread worker;
};

// At least 64 a side, within the texture size, and a film (16 bytes a
// pixel) within the storage limit and 128 MiB.
bool path_render_size_allowed(std::uint32_t width, std::uint32_t height, const PathRenderLimits& limits);
// The current context's limits.
PathRenderLimits query_path_render_limits();

// Starts the worker on copies of the model and camera (the camera's aspect
// set to width / height); nothing when the size is refused.
std::optional<PathRenderJob> start_path_render(const ProjectModel& model, const ViewportCamera& camera,
                                               const PathRenderLimits& limits, GlContextMaker make_context);
std::shared_ptr<const PathRenderImage> take_path_render_result(const PathRenderJob& job);
void cancel_path_render(const PathRenderJob& job);
PathRenderProgress path_render_progress(const PathRenderJob& job);

// The worker's body; returns the image or nothing on failure. Needs a
// current context.
std::optional<PathRenderImage> render_path_image(const ProjectModel& model, const ViewportCamera& camera,
                                                 std::uint32_t width, std::uint32_t height,
                                                 const std::atomic<bool>& cancel, PathRenderRecord& record);

}  // namespace rulka::render
