/*
 * Renders a progressive path-traced preview into a film buffer, one tile pass at a time, and
 * blends it over the viewport. A scene update collects triangles, which a worker thread turns into
 * a hierarchy; the step call picks that up, sizes the film and fills the parameters. The composite
 * call dispatches the next pass when none is in flight and draws the film, and the watch call then
 * places a fence behind the pass. Per frame the order is step, composite, watch. A scene or
 * parameter change restarts the accumulation, and the generation number discards hierarchies of
 * older scenes.
 */
#include "rulka/render/path/path_preview.hpp"

#include "rulka/render/gl/frame_memory.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "gl/gl_support.hpp"
#include "rulka/render/environment/environment.hpp"

namespace rulka::render {
namespace {

// Rounds up: 128 pixels make 1 tile, 129 make 2 and 0 make none. The sum is done in 64 bits so it
// cannot wrap.
std::uint64_t tiles_across(std::uint32_t pixels) { return (static_cast<std::uint64_t>(pixels) + 127) / 128; }

// At least 1, because the result is used as a divisor for the tile index even when the film has no
// size.
std::uint64_t tile_count(const PathPreview& preview) {
  return std::max<std::uint64_t>(1, tiles_across(preview.film_width) * tiles_across(preview.film_height));
}

TraceVec4 lane(Vector3 v) { return {v.x, v.y, v.z, 0.0f}; }

// Uploads `items` and zeroes the space left up to `minimum_bytes`: an empty light list still gets
// one zeroed TraceLight. The clear works in 32-bit units, so the item size must be a multiple of
// 4.
template <class T>
GlObject storage_buffer(std::span<const T> items, std::size_t minimum_bytes, std::string_view label) {
  GLuint id = 0;
  glCreateBuffers(1, &id);
  GlObject buffer(GlObjectKind::buffer, id);
  const std::size_t bytes = std::max(items.size_bytes(), minimum_bytes);
  detail::allocate_buffer_storage(id, bytes, GL_DYNAMIC_STORAGE_BIT);
  if (!items.empty()) glNamedBufferSubData(id, 0, static_cast<GLsizeiptr>(items.size_bytes()), items.data());
  if (bytes > items.size_bytes()) {
    glClearNamedBufferSubData(id, GL_R32UI, static_cast<GLintptr>(items.size_bytes()),
                              static_cast<GLsizeiptr>(bytes - items.size_bytes()), GL_RED_INTEGER, GL_UNSIGNED_INT,
                              nullptr);
  }
  detail::set_label(GL_BUFFER, id, label);
  return buffer;
}

void drop_bindings(PathPreview& preview) { preview.bindings_ready = false; }

// The zero size differs from any size the step call asks for, which is at least 1 by 1, so the
// next usable step allocates a new film.
void drop_film(PathPreview& preview) {
  preview.film_buffer.reset();
  preview.has_film = false;
  preview.film_width = 0;
  preview.film_height = 0;
  drop_bindings(preview);
}

// Step 2 of the frame: collect a finished hierarchy.
void collect_worker_result(PathPreview& preview) {
  if (!preview.channel) return;
  if (std::optional<BvhMessage> message = preview.channel->try_receive()) {
    preview.channel.reset();
    preview.hierarchy_pending = false;
    // A hierarchy from before the latest scene update is dropped. The channel is already released
    // by then, so start_worker can take the newer list in the same step.
    if (message->generation == preview.generation && !message->triangles.empty() && preview.params_buffer) {
      preview.triangles_buffer =
          storage_buffer(std::span<const TraceTriangle>(message->triangles), 0, "Preview triangles");
      preview.nodes_buffer = storage_buffer(std::span<const TraceNode>(message->nodes), 0, "Preview BVH");
      preview.scene_uploaded = true;
      drop_bindings(preview);
    }
    return;
  }
  // The worker ended without sending, so nothing more can arrive; without this the preview would
  // go on waiting.
  if (preview.channel->sender_closed_empty()) {
    preview.channel.reset();
    preview.hierarchy_pending = false;
  }
}

// Step 3: hand the pending list to a new worker.
void start_worker(PathPreview& preview) {
  // One worker at a time: while a channel is open the list stays pending, and a later scene update
  // replaces it.
  if (preview.channel || !preview.pending) return;
  // Taken out before the launch, so a thread that fails to start is not tried again each frame.
  std::vector<TraceTriangle> triangles = std::move(*preview.pending);
  preview.pending.reset();
  preview.scene_waiting = false;
  auto channel = std::make_shared<BvhChannel>();
  try {
    if (preview.worker.joinable()) preview.worker.join();  // it has sent or closed already
    preview.worker = std::jthread(run_bvh_worker, BvhSender(channel), std::move(triangles), preview.generation);
  } catch (const std::system_error&) {
    // No thread: the preview stays empty until the next scene update.
    preview.worker_failed = true;
    return;
  }
  preview.channel = std::move(channel);
  preview.hierarchy_pending = true;
}

void create_scene_buffers(PathPreview& preview) {
  if (!preview.lights_buffer) {
    preview.lights_buffer =
        storage_buffer(std::span<const TraceLight>(preview.lights), sizeof(TraceLight), "Path preview lights");
  }
  if (!preview.materials_buffer) {
    preview.materials_buffer =
        storage_buffer(std::span<const TraceMaterial>(preview.paint.materials), 0, "Path painted materials");
  }
  if (!preview.indices_buffer) {
    preview.indices_buffer =
        storage_buffer(std::span<const std::uint32_t>(preview.paint.indices), 0, "Path painted materials");
  }
  if (!preview.environment_buffer) {
    preview.environment_buffer =
        storage_buffer(std::span<const TraceVec4>(preview.environment_cells), 0, "Trace HDR lighting distribution");
  }
}

// Indexed bindings are context state that other drawing may replace, so they are set anew for each
// composite. The slot numbers have to match the shader's.
void bind_storage(const PathPreview& preview) {
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, preview.params_buffer.id());
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, preview.triangles_buffer.id());
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, preview.nodes_buffer.id());
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, preview.film_buffer.id());
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, preview.lights_buffer.id());
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 5, preview.environment_buffer.id());
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 6, preview.materials_buffer.id());
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 7, preview.indices_buffer.id());
}

}  // namespace

// Returns 128 rows of 256 directions, row by row, with radiance in the first three lanes. The
// fourth lane holds a running sum of weights that ends at 1, so a cell's own share is its value
// minus the one before.
std::vector<TraceVec4> build_environment_cells(std::string_view identifier) {
  const std::optional<EnvironmentImage> image = load_environment_image(identifier);
  constexpr double kPi = 3.14159265358979323846;
  std::vector<TraceVec4> cells(kEnvironmentCells);
  std::vector<double> weights(kEnvironmentCells);
  std::vector<double> bands(128);
  double sum = 0.0;
  for (std::size_t r = 0; r < 128; ++r) {
    const double theta = (static_cast<double>(r) + 0.5) * kPi / 128.0;
    // The part of the sphere a row covers is proportional to this difference of cosines; over the
    // 128 rows it adds up to 2.
    bands[r] = std::cos(static_cast<double>(r) * kPi / 128.0) - std::cos(static_cast<double>(r + 1) * kPi / 128.0);
    for (std::size_t c = 0; c < 256; ++c) {
      const double phi = ((static_cast<double>(c) + 0.5) / 256.0 - 0.5) * 2.0 * kPi;
      const Vector3 direction{static_cast<float>(std::cos(phi) * std::sin(theta)), static_cast<float>(std::cos(theta)),
                              static_cast<float>(std::sin(phi) * std::sin(theta))};
      const Vector3 radiance = image ? sample_environment(*image, direction) : kFallbackEnvironment;
      const double luminance = 0.2126 * radiance.x + 0.7152 * radiance.y + 0.0722 * radiance.z;
      const double m = std::max(luminance, 0.0) * bands[r];
      weights[r * 256 + c] = m;
      sum += m;
      cells[r * 256 + c] = {radiance.x, radiance.y, radiance.z, 0.0f};
    }
  }
  double cumulative = 0.0;
  for (std::size_t i = 0; i < kEnvironmentCells; ++i) {
    const double band = bands[i / 256];
    // Brightness gets 95 percent and plain solid angle 5, so a black cell keeps a share. Dividing
    // a band by 512 spreads the total of 2 over 256 columns, which makes those shares add up to 1.
    // An all-black image uses solid angle alone.
    cumulative += sum > 0.0 ? 0.95 * weights[i] / sum + 0.05 * band / 512.0 : band / 512.0;
    cells[i][3] = static_cast<float>(cumulative);
  }
  // Rounding may leave the sum just off 1; with the exact end value a search for a number below 1
  // ends in a cell.
  cells.back()[3] = 1.0f;
  return cells;
}

void GlFence::reset() {
  if (sync_ != nullptr) glDeleteSync(static_cast<GLsync>(sync_));
  sync_ = nullptr;
}

// A pass covers one tile with two samples. A 300 by 200 film has 3 * 2 = 6 tiles, so 64 samples
// take 6 * 32 = 192 passes; an odd sample count is rounded down.
std::uint64_t path_preview_tile_passes(const PathPreview& preview) {
  return tiles_across(preview.film_width) * tiles_across(preview.film_height) * (preview.target_samples / 2);
}

bool path_preview_has_work(const PathPreview& preview) {
  if (!preview.active) return false;
  if (preview.hierarchy_pending || preview.scene_waiting) return true;
  // The last pass still counts as work until its fence is seen, so a caller that asks here goes on
  // polling.
  if (preview.shared && preview.shared->in_flight.load(std::memory_order_acquire)) return true;
  return preview.scene_uploaded && preview.completed_tile_passes < path_preview_tile_passes(preview);
}

// Counts tile samples, two per pass. Passes are counted when dispatched, so the one in flight is
// taken off: 10 passes with one running report 18. The last value is 2 when the preview is off, 1
// when a loaded scene has no film, and 0 otherwise.
PathPreviewProgress path_preview_progress_of(const PathPreview* preview) {
  if (preview == nullptr || !preview->active) return {0, 0, 2};
  if (preview->hierarchy_pending || preview->scene_waiting || !preview->scene_uploaded) return {0, 0, 0};
  const bool in_flight = preview->shared && preview->shared->in_flight.load(std::memory_order_acquire);
  std::uint64_t passes = preview->completed_tile_passes;
  if (in_flight && passes > 0)
    --passes;
  else if (in_flight)
    passes = 0;
  return {detail::saturate_u32(2 * passes), detail::saturate_u32(2 * path_preview_tile_passes(*preview)),
          static_cast<std::uint8_t>(preview->has_film ? 0 : 1)};
}

// Walks outward from the centre tile in runs of 1, 1, 2, 2, 3, 3 steps that turn each time. A 3 by
// 3 grid visits (1,1), (2,1), (2,2), (1,2), (0,2), (0,1), (0,0), (1,0), (2,0). Entries are pixel
// offsets, not tile numbers.
std::vector<std::array<std::uint32_t, 2>> spiral_tile_order(std::uint32_t width, std::uint32_t height) {
  const auto columns = static_cast<std::int64_t>(tiles_across(std::max(width, 1u)));
  const auto rows = static_cast<std::int64_t>(tiles_across(std::max(height, 1u)));
  const std::int64_t total = columns * rows;
  std::vector<std::array<std::uint32_t, 2>> order;
  order.reserve(static_cast<std::size_t>(total));
  std::int64_t column = columns / 2;
  std::int64_t row = rows / 2;
  auto visit = [&] {
    // The walk can leave the grid, as a 2 by 2 one starting at (1,1) does on its first step; such
    // steps move on without an entry.
    if (column >= 0 && column < columns && row >= 0 && row < rows) {
      order.push_back({static_cast<std::uint32_t>(column) * kTraceTile, static_cast<std::uint32_t>(row) * kTraceTile});
    }
  };
  visit();
  for (std::int64_t k = 1; static_cast<std::int64_t>(order.size()) < total; ++k) {
    const std::int64_t step = (k % 2 == 1) ? 1 : -1;
    for (std::int64_t i = 0; i < k && static_cast<std::int64_t>(order.size()) < total; ++i) {
      column += step;
      visit();
    }
    for (std::int64_t i = 0; i < k && static_cast<std::int64_t>(order.size()) < total; ++i) {
      row += step;
      visit();
    }
  }
  return order;
}

// Describes the rays by their top left corner plus one span across the full width and one down the
// full height. With a parallel camera the origins vary and the direction is shared; with
// perspective it is the other way round.
void set_trace_camera(TraceParams& params, const ViewportCamera& camera, std::uint32_t width, std::uint32_t height) {
  const bool parallel = camera_is_parallel(camera);
  const float h = parallel ? camera_parallel_half_height(camera) : std::tan(camera_half_fov(camera));
  const float w = static_cast<float>(width) * h / static_cast<float>(std::max(height, 1u));
  Vector3 eye;
  Vector3 right;
  Vector3 up;
  Vector3 forward;
  if (camera.scene_view) {
    eye = camera.scene_view->position;
    right = camera.scene_view->right;
    up = camera.scene_view->up;
    forward = camera.scene_view->forward;
  } else {
    const float sy = std::sin(camera.yaw), cy = std::cos(camera.yaw);
    const float sp = std::sin(camera.pitch), cp = std::cos(camera.pitch);
    const float d = orbit_eye_offset(camera);
    // At yaw and pitch 0 the eye sits at +z from the target, looks along -z, and has +x to the
    // right and +y up.
    eye = camera.target + Vector3{-sy * cp, sp, cy * cp} * d;
    forward = {sy * cp, -sp, -cy * cp};
    right = {cy, 0.0f, sy};
    up = {sy * sp, cp, -cy * sp};
  }
  if (parallel) {
    params.origin = lane(eye - right * w + up * h);
    params.ox = lane(right * (2 * w));
    params.oy = lane(up * (-2 * h));
    params.direction = lane(forward);
    params.dx = {};
    params.dy = {};
  } else {
    params.origin = lane(eye);
    params.ox = {};
    params.oy = {};
    params.direction = lane(forward - right * w + up * h);
    params.dx = lane(right * (2 * w));
    params.dy = lane(up * (-2 * h));
  }
}

std::optional<PathPreview> create_path_preview(bool target_srgb) {
  PathPreview preview;
  preview.trace_program = detail::build_compute_program("path_preview.glsl", "trace", "Rulka preview trace");
  preview.display_program = detail::build_program("path_preview.glsl", "screen", "display", "Rulka preview display");
  if (!preview.trace_program || !preview.display_program) return std::nullopt;
  GLuint vertex_array = 0;
  glCreateVertexArrays(1, &vertex_array);
  preview.screen_vertices = GlObject(GlObjectKind::vertex_array, vertex_array);
  GLuint params = 0;
  glCreateBuffers(1, &params);
  preview.params_buffer = GlObject(GlObjectKind::buffer, params);
  glNamedBufferStorage(params, sizeof(TraceParams), nullptr, GL_DYNAMIC_STORAGE_BIT);
  detail::set_label(GL_BUFFER, params, "Preview parameters");
  GLint64 block = 0;
  glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &block);
  if (block > 0) preview.max_storage_bytes = static_cast<std::uint64_t>(block);
  preview.target_srgb = target_srgb;
  return preview;
}

// Rebuilds the scene inputs on the CPU and drops their GPU copies, which later steps upload again.
// Paint tables come before the triangles, as collect_trace_triangles takes them. Switching the
// preview off also frees the film.
void update_path_preview_scene(PathPreview& preview, bool enabled, const DrawList& records, const ProjectModel& model) {
  allocation_checkpoint(FrameStage::path_upload);
  const RenderSettingsWire& settings = model.render_settings;
  preview.paint = build_paint_tables(model, records, enabled);
  preview.materials_buffer.reset();
  preview.indices_buffer.reset();
  preview.target_samples = path_trace_sample_cap(settings.path_trace_samples);
  preview.presentation_lane = path_presentation_lane(settings);
  preview.environment_lane = path_environment_lane(settings);
  // The cells survive updates that keep the environment or switch it off.
  if (preview.environment_lane[0] > 0.0f && settings.environment_map != preview.environment_name) {
    preview.environment_cells = build_environment_cells(settings.environment_map);
    preview.environment_name = settings.environment_map;
    preview.environment_buffer.reset();
  }
  preview.scene_lights = settings.uses_scene_lights;
  preview.lights.clear();
  const ObjectIndex index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, index);
  for (const SceneObject& object : model.objects) {
    // Each record keeps the cast-shadows flag of the light it came from.
    if (std::optional<SceneLightRecord> light = scene_light_record(placer, object)) {
      const bool shadows = object.components && object.components->light && object.components->light->casts_shadow;
      light->parameters[3] = shadows ? 1.0f : 0.0f;
      preview.lights.push_back(*light);
    }
  }
  preview.lights_buffer.reset();

  preview.active = enabled;
  ++preview.generation;
  preview.reset_pending = true;
  preview.triangles_buffer.reset();
  preview.nodes_buffer.reset();
  preview.scene_uploaded = false;
  preview.worker_failed = false;
  drop_bindings(preview);
  if (enabled) {
    preview.pending = collect_trace_triangles(records, model, preview.paint, index_object_positions(model.objects));
    preview.scene_waiting = true;
  } else {
    preview.pending.reset();
    preview.scene_waiting = false;
    drop_film(preview);
  }
}

// Returns whether no pass is in flight. The timeout of 0 makes it a poll that does not block, and
// a failed wait counts as finished so the preview cannot stall on it.
bool poll_path_preview_fence(PathPreview& preview) {
  if (preview.fence) {
    const GLenum state = glClientWaitSync(static_cast<GLsync>(preview.fence.get()), 0, 0);
    if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED || state == GL_WAIT_FAILED) {
      preview.fence.reset();
      preview.shared->in_flight.store(false, std::memory_order_release);
    }
  }
  return !preview.shared->in_flight.load(std::memory_order_acquire);
}

void step_path_preview(PathPreview& preview, const ViewportCamera& camera, const ViewportRect& rect) {
  if (!preview.active) return;
  poll_path_preview_fence(preview);
  collect_worker_result(preview);
  start_worker(preview);

  const std::uint32_t width = std::max(rect.width, 1u);
  const std::uint32_t height = std::max(rect.height, 1u);
  const std::uint64_t limit = preview.max_storage_bytes;
  // The film takes 16 bytes per pixel, so 1920 by 1080 needs 33,177,600 bytes. If a buffer would
  // exceed the block limit the film is dropped and the step ends, which also keeps the composite
  // from running.
  if (preview.paint.unusable || preview.paint.indices.size() * 4 > limit ||
      preview.paint.materials.size() * sizeof(TraceMaterial) > limit ||
      static_cast<std::uint64_t>(width) * height * 16 > limit) {
    drop_film(preview);
    return;
  }
  if (width != preview.film_width || height != preview.film_height || !preview.film_buffer) {
    preview.film_width = width;
    preview.film_height = height;
    preview.tile_order = spiral_tile_order(width, height);
    preview.reset_pending = true;
    drop_bindings(preview);
    GLuint film = 0;
    glCreateBuffers(1, &film);
    preview.film_buffer = GlObject(GlObjectKind::buffer, film);
    detail::allocate_buffer_storage(film, static_cast<std::uint64_t>(width) * height * 16, GL_DYNAMIC_STORAGE_BIT);
    detail::set_label(GL_BUFFER, film, "Preview accumulation");
  }
  preview.has_film = true;

  TraceParams& params = preview.params;
  set_trace_camera(params, camera, width, height);
  const auto light_count = static_cast<std::uint32_t>(std::min<std::size_t>(preview.lights.size(), 0x7fffffff));
  // The top bit carries the scene lights flag and the lower 31 the count, hence the clamp above: 3
  // lights with the flag on give 0x80000003.
  params.image = {width, height, light_count | (preview.scene_lights ? 0x80000000u : 0u),
                  preview.target_srgb ? 1u : 0u};
  // Zero during the comparison below, so that moving on to another tile does not look like a
  // change; the real tile is set afterwards.
  params.tile = {};
  params.environment = preview.environment_lane;
  params.presentation = preview.presentation_lane;

  // Any change but the tile restarts the accumulation.
  std::array<std::byte, sizeof(TraceParams)> bytes{};
  std::memcpy(bytes.data(), &params, sizeof(TraceParams));
  if (bytes != preview.last_params) {
    preview.last_params = bytes;
    preview.reset_pending = true;
    preview.completed_tile_passes = 0;
  } else if (preview.reset_pending) {
    // The scene may have changed while the parameters stayed equal, and the count must still
    // restart with the film.
    preview.completed_tile_passes = 0;
  }

  const std::uint64_t tiles = tile_count(preview);
  const std::uint32_t counter = preview.completed_tile_passes;
  const auto& order = preview.tile_order;
  if (!order.empty()) {
    // Each round gives every tile one pass before any gets its next: with 6 tiles, a count of 8
    // takes entry 2.
    const auto& next = order[counter % tiles];
    params.tile = {next[0], next[1], 0, 2};
    const bool busy = preview.shared->in_flight.load(std::memory_order_acquire);
    std::optional<std::uint64_t> highlighted;
    if (preview.tile_border) {
      // The count is raised on dispatch, so the running tile is the one before it.
      if (busy)
        highlighted = (counter == 0 ? 0 : counter - 1) % tiles;
      else if (counter < (preview.target_samples / 2) * tiles)
        highlighted = counter % tiles;
    }
    if (highlighted) {
      const auto& tile = order[*highlighted];
      // Row-major tile number plus 1, as 0 stands for no highlight: offset (256, 128) in a film
      // 384 wide gives 1 + 1 * 3 + 2 = 6.
      params.tile[2] =
          static_cast<std::uint32_t>(1 + (tile[1] / kTraceTile) * tiles_across(width) + tile[0] / kTraceTile);
    }
  }
  // GL runs commands in order, so a pass already dispatched still reads the earlier values.
  glNamedBufferSubData(preview.params_buffer.id(), 0, sizeof(TraceParams), &params);

  create_scene_buffers(preview);
  if (!preview.bindings_ready && preview.scene_uploaded && preview.film_buffer) preview.bindings_ready = true;
}

void composite_path_preview(PathPreview& preview, const SurfaceTarget& target, const ViewportRect& rect) {
  if (!preview.active || !preview.bindings_ready) return;
  const bool busy = preview.shared->in_flight.load(std::memory_order_acquire);
  // A running pass still belongs to the old image, so clearing waits until it has finished.
  if (preview.reset_pending && busy) return;
  if (preview.reset_pending) {
    glClearNamedBufferData(preview.film_buffer.id(), GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    preview.reset_pending = false;
  }
  bind_storage(preview);
  const std::uint64_t tiles = tile_count(preview);
  if (!busy && preview.completed_tile_passes < (preview.target_samples / 2) * tiles) {
    glUseProgram(preview.trace_program.id());
    glDispatchCompute(16, 16, 1);
    ++preview.completed_tile_passes;
    preview.shared->in_flight.store(true, std::memory_order_release);
    preview.dispatched_this_frame = true;
  }
  // The film written by the dispatch is read by the composite below.
  glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

  // "Diffuse preview composite": the film over the studio image.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  if (preview.target_srgb)
    glEnable(GL_FRAMEBUFFER_SRGB);
  else
    glDisable(GL_FRAMEBUFFER_SRGB);
  detail::set_viewport_rect(target, rect);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_BLEND);
  // Alpha adds up separately, so an opaque target stays opaque: 0.5 over 1 gives 0.5 + 1 * 0.5 =
  // 1.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glUseProgram(preview.display_program.id());
  glBindVertexArray(preview.screen_vertices.id());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
  // Turned back on because a depth clear has no effect while the mask is off.
  glDepthMask(GL_TRUE);
}

// Call it after the composite, so the fence lies behind the dispatch. The poll clears in_flight
// only once there is a fence.
void watch_path_preview_submission(PathPreview& preview) {
  if (!preview.dispatched_this_frame) return;
  preview.dispatched_this_frame = false;
  preview.fence = GlFence(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  glFlush();  // so the fence can signal without a later wait
}

}  // namespace rulka::render
