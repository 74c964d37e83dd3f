/*
 * Renders a still image with the path tracer on a thread of its own. start_path_render checks the
 * size, copies the model and starts the worker, which obtains a GL context and runs
 * render_path_image; that loop steps a path preview, draws it into a texture and finally reads the
 * pixels back. The job and the worker share a record, guarded by its mutex, and an atomic cancel
 * flag. Callers poll the record for progress and the image, which is published under the same lock
 * that marks the render finished.
 */
#include "rulka/render/path/path_render.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "gl/gl_support.hpp"
#include "rulka/render/path/path_preview.hpp"
#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render {
namespace {

// At the 16 bytes per pixel counted in path_render_size_allowed this admits 8,388,608 pixels, so
// 4096 x 2048 just fits.
constexpr std::uint64_t kFilmCap = 134'217'728;  // 128 MiB
constexpr std::uint64_t kWaitNanoseconds = 30'000'000'000;
// sRGB bytes of the colour that kLinearBackground holds in linear form; change both together, or
// empty and filled scenes get different backgrounds.
constexpr std::array<std::uint8_t, 4> kBackground = {26, 33, 43, 255};

// Clears finished and failed as well, so it may run only before the worker writes the final state.
void set_progress(PathRenderRecord& record, std::uint32_t completed, std::uint32_t total) {
  std::lock_guard lock(record.mutex);
  record.completed = completed;
  record.total = total;
  record.finished = false;
  record.failed = false;
}

// Waits for everything submitted so far, at most 30 s; false on a timeout
// or an error.
bool wait_for_device() {
  GlFence fence(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  // The flush bit sends the fence to the GPU; without it the wait could run to its timeout on
  // commands never submitted.
  const GLenum state = glClientWaitSync(static_cast<GLsync>(fence.get()), GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNanoseconds);
  return state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
}

// The thread holds its own copies of the model and camera these references name. The flag and
// record come as shared pointers, so they outlive the job if need be.
void run_path_render_worker(const ProjectModel& model, const ViewportCamera& camera, std::uint32_t width,
                            std::uint32_t height, const GlContextMaker& make_context,
                            std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<PathRenderRecord> record) {
  std::optional<PathRenderImage> image;
  // Nothing may leave a thread's function: running out of memory fails the
  // render.
  try {
    // The maker must leave a context current on this thread, as GL calls follow at once. The
    // pointer is held until render_path_image has returned, so its GL objects go before the
    // context does.
    const std::shared_ptr<void> context = make_context ? make_context() : nullptr;
    if (context) image = render_path_image(model, camera, width, height, *cancel, *record);
  } catch (const std::bad_alloc&) {
    image.reset();
  }
  // One lock covers the whole final state, so no reader sees finished without the image or the
  // failure that belongs to it.
  std::lock_guard lock(record->mutex);
  record->finished = true;
  record->failed = !image.has_value();
  if (image) record->image = std::make_shared<const PathRenderImage>(std::move(*image));
  // Also catches a cancel that arrived after the loop's last look at the flag, or during an empty
  // scene, which never reaches the loop.
  record->cancelled = record->cancelled || (image && cancel->load());
}

}  // namespace

// The old worker is stopped and joined before its record and flag are replaced, so assigning to a
// running job blocks until that render ends.
PathRenderJob& PathRenderJob::operator=(PathRenderJob&& other) noexcept {
  if (this != &other) {
    if (cancel) cancel->store(true);
    if (worker.joinable()) worker.join();
    record = std::move(other.record);
    cancel = std::move(other.cancel);
    worker = std::move(other.worker);
  }
  return *this;
}

// Only raises the flag; the jthread member then joins in its own destructor. A moved-from job has
// no flag to raise.
PathRenderJob::~PathRenderJob() {
  if (cancel) cancel->store(true);
}

bool path_render_size_allowed(std::uint32_t width, std::uint32_t height, const PathRenderLimits& limits) {
  if (width < 64 || height < 64) return false;
  if (width > limits.max_texture_size || height > limits.max_texture_size) return false;
  // Widened to 64 bits before multiplying: 1920 x 1080 needs 33,177,600 bytes.
  const std::uint64_t film = static_cast<std::uint64_t>(width) * height * 16;
  return film <= std::min(limits.max_storage_bytes, kFilmCap);
}

// Needs a current GL context. A query that writes nothing leaves 0, and a limit of 0 refuses every
// size.
PathRenderLimits query_path_render_limits() {
  GLint texture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  GLint64 storage = 0;
  glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &storage);
  return {static_cast<std::uint64_t>(std::max(texture, 0)), static_cast<std::uint64_t>(std::max<GLint64>(storage, 0))};
}

// Returns nothing only for a refused size; a thread that cannot start gives a job that has already
// failed.
std::optional<PathRenderJob> start_path_render(const ProjectModel& model, const ViewportCamera& camera,
                                               const PathRenderLimits& limits, GlContextMaker make_context) {
  const std::uint32_t width = model.render_settings.path_trace_width;
  const std::uint32_t height = model.render_settings.path_trace_height;
  if (!path_render_size_allowed(width, height, limits)) return std::nullopt;
  PathRenderJob job;
  job.record = std::make_shared<PathRenderRecord>();
  job.cancel = std::make_shared<std::atomic<bool>>(false);
  ViewportCamera view = camera;
  // The image's own proportions replace those of the viewport the camera came from.
  view.aspect = static_cast<float>(width) / static_cast<float>(height);
  try {
    job.worker = std::jthread(run_path_render_worker, clone_document_model(model), view, width, height,
                              std::move(make_context), job.cancel, job.record);
  } catch (const std::system_error&) {
    // No thread: the job ends failed at once rather than waiting for ever.
    std::lock_guard lock(job.record->mutex);
    job.record->finished = true;
    job.record->failed = true;
  }
  return job;
}

// Leaves the image in the record, so repeated calls return the same one; null until a render has
// succeeded.
std::shared_ptr<const PathRenderImage> take_path_render_result(const PathRenderJob& job) {
  if (!job.record) return nullptr;
  std::lock_guard lock(job.record->mutex);
  return job.record->image;
}

// Returns at once. The loop checks the flag once a round and still delivers the picture it has by
// then.
void cancel_path_render(const PathRenderJob& job) {
  if (job.cancel) job.cancel->store(true);
}

PathRenderProgress path_render_progress(const PathRenderJob& job) {
  if (!job.record) return {};
  std::lock_guard lock(job.record->mutex);
  return {job.record->completed, job.record->total, job.record->finished, job.record->failed, job.record->cancelled};
}

std::optional<PathRenderImage> render_path_image(const ProjectModel& model, const ViewportCamera& camera,
                                                 std::uint32_t width, std::uint32_t height,
                                                 const std::atomic<bool>& cancel, PathRenderRecord& record) {
  const DrawList records = build_draw_list(model, true, false);
  if (records.empty()) {
    PathRenderImage flat{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4), width, height};
    for (std::size_t i = 0; i < flat.pixels.size(); i += 4) std::memcpy(&flat.pixels[i], kBackground.data(), 4);
    return flat;
  }
  std::optional<PathPreview> preview = create_path_preview(true);
  if (!preview) return std::nullopt;
  preview->tile_border = false;
  update_path_preview_scene(*preview, true, records, model);

  GLuint texture_id = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &texture_id);
  const GlObject texture(GlObjectKind::texture, texture_id);
  glTextureStorage2D(texture_id, 1, GL_SRGB8_ALPHA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  detail::set_label(GL_TEXTURE, texture_id, "Path render image");
  GLuint framebuffer_id = 0;
  glCreateFramebuffers(1, &framebuffer_id);
  const GlObject framebuffer(GlObjectKind::framebuffer, framebuffer_id);
  glNamedFramebufferTexture(framebuffer_id, GL_COLOR_ATTACHMENT0, texture_id, 0);
  const SurfaceTarget target{framebuffer_id, width, height};
  const ViewportRect rect{0, 0, width, height};
  constexpr std::array<float, 4> kLinearBackground = {0.0100228256f, 0.0153252035f, 0.0245150104f, 1.0f};

  for (;;) {
    step_path_preview(*preview, camera, rect);
    // With neither set no scene build is outstanding, so a film or scene missing below will not
    // turn up later and the render fails.
    const bool idle_worker = !preview->channel && !preview->pending;
    if (preview->active && idle_worker && preview->scene_uploaded && !preview->has_film) return std::nullopt;
    if (preview->active && idle_worker && !preview->scene_uploaded && preview->worker_failed) return std::nullopt;

    glEnable(GL_FRAMEBUFFER_SRGB);
    // Clearing a framebuffer obeys the scissor test, so a rectangle left enabled would confine the
    // clear to part of the image.
    glDisable(GL_SCISSOR_TEST);
    glClearNamedFramebufferfv(framebuffer_id, GL_COLOR, 0, kLinearBackground.data());
    const std::uint64_t tiles = std::max<std::uint64_t>(1, preview->tile_order.size());
    // One tile pass counts as two samples: 64 samples over 12 tiles make 32 * 12 = 384 passes,
    // reported as 768 units of progress.
    const std::uint64_t passes = (preview->target_samples / 2) * tiles;
    const bool stop = cancel.load();
    if (stop) {
      preview->completed_tile_passes = static_cast<std::uint32_t>(passes);
      std::lock_guard lock(record.mutex);
      record.cancelled = true;
    }
    composite_path_preview(*preview, target, rect);
    watch_path_preview_submission(*preview);
    // Draining the GPU each round keeps work from piling up, and lets the poll below find the
    // submission already complete.
    if (!wait_for_device()) return std::nullopt;
    poll_path_preview_fence(*preview);
    if (stop) break;

    const bool busy = preview->shared->in_flight.load();
    if (preview->active && idle_worker && preview->scene_uploaded) {
      const std::uint64_t counter = preview->completed_tile_passes;
      // While work is in flight the newest counted pass may be unfinished, so it is left out: a
      // counter of 5 reports 4 passes, or 8 units.
      const std::uint64_t done = busy ? (counter > 0 ? counter - 1 : 0) : counter;
      set_progress(record, static_cast<std::uint32_t>(std::min<std::uint64_t>(2 * done, UINT32_MAX)),
                   static_cast<std::uint32_t>(std::min<std::uint64_t>(preview->target_samples * tiles, UINT32_MAX)));
    } else {
      set_progress(record, 0, 0);
    }
    if (!preview->active) break;
    if (busy || !idle_worker) {
      // Sleeps only while the scene is being prepared; after the upload the device wait paces the
      // loop.
      if (!preview->scene_uploaded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (!preview->scene_uploaded || preview->completed_tile_passes >= passes) break;
  }

  // Rows come back bottom first; the image wants the top first.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> bottom_up(row * height);
  // Rows must be packed tightly: an alignment of 8 would pad a 65-pixel row from 260 to 264 bytes
  // and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTextureImage(texture_id, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bottom_up.size()), bottom_up.data());
  PathRenderImage image{std::vector<std::uint8_t>(bottom_up.size()), width, height};
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(&image.pixels[y * row], &bottom_up[(height - 1 - y) * row], row);
  }
  return image;
}

}  // namespace rulka::render
