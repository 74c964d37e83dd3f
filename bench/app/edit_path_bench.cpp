// The whole path of a committed edit in the program, against the edit alone:
// subdividing every face of one grid object (the argument is the face count
// after the edit). The path is the command (the algorithm with its edge
// regeneration, the undo entry and the revision), the project hash the
// window title compares, and the next frame's scene synchronisation, upload
// and drawing at 1440 x 900 through an EGL context on Mesa (finished with
// glFinish, which stands in for the buffer swap). The reported time is the
// path's; "edit_ms" is subdivide_faces alone, "path_over_edit" their ratio,
// and the other counters each stage of the path: the command, the title's
// hash, the frame, and within the frame the scene synchronisation
// ("scene_sync_ms") and the rest of it ("draw_ms"). "undo_ms" is the undo
// that follows each run, outside the path.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <memory>

#include "bench_meshes.hpp"
#include "bench_timing.hpp"
#include "documents.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/mesh_command_dispatch.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"
#include "rulka/platform/offscreen_gl.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::app {
namespace {

constexpr std::uint32_t kWidth = 1440;
constexpr std::uint32_t kHeight = 900;

// The window's colour target: the frame is copied there as into the window.
class Target {
 public:
  Target() {
    glCreateRenderbuffers(1, &colour_);
    glNamedRenderbufferStorage(colour_, GL_RGBA8, kWidth, kHeight);
    glCreateFramebuffers(1, &framebuffer_);
    glNamedFramebufferRenderbuffer(framebuffer_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  }
  ~Target() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &colour_);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  GLuint framebuffer() const { return framebuffer_; }

 private:
  GLuint colour_ = 0;
  GLuint framebuffer_ = 0;
};

// The renderer's part of a frame, in the program's order: the scene is read
// again only when the document's revision changed. Returns the time the
// scene synchronisation took.
double draw_frame(render::ViewportRenderer& renderer, const Document& document, std::uint64_t& synced_revision,
                  const Target& target) {
  const render::ViewportRect rect{0, 0, kWidth, kHeight};
  double sync_ms = 0;
  if (synced_revision != document.revision) {
    const auto sync_start = std::chrono::steady_clock::now();
    render::sync_scene(renderer, document.model);
    sync_ms = bench::ms_since(sync_start);
    synced_revision = document.revision;
  }
  render::sync_renderer_selection(renderer, document.selection);
  render::update_csg_overlay(renderer, document.model, render::CsgDocumentKey{document.revision, 0}, document.selection,
                             false);
  render::prepare_viewport_frame(renderer, rect);
  render::update_grid(renderer, document.model,
                      render::GridInput{.labels = {"+X", "-X", "+Z", "-Z", "+Y", "-Y"}, .viewport_height = 900.0f});
  render::build_viewport_overlays(renderer, rect);
  render::render_viewport(renderer, rect, target.framebuffer());
  glFinish();
  return sync_ms;
}

Document grid_document(std::int64_t quads) {
  ProjectModel model = new_untitled_document();
  SceneObject& object = model.objects.front();
  object.mesh = bench::quad_grid(quads, true);
  object.uv_workspace = new_uv_workspace(object.mesh);
  Document document = create_editor(std::move(model));
  document.selection = SelectionState{};
  document.selection.mode = SelectionMode::object;
  document.selection.object_ids = {object.id};
  document.selection.active_object_id = object.id;
  return document;
}

void BM_SubdivideWholePath(benchmark::State& state) {
  auto context = platform::OffscreenGlContext::create(false);
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  Document document = grid_document(state.range(0) / 4);
  const Mesh& mesh = document.model.objects.front().mesh;
  const IdSet all = all_face_ids(mesh);
  const double edit_ms = bench::fastest_ms(3, [&] { benchmark::DoNotOptimize(subdivide_faces(mesh, all)); });

  OpenDocument record = new_open_document(document.model);
  const Target target;
  render::ViewportRenderer renderer = render::create_renderer(document.model, kWidth, kHeight);
  std::uint64_t synced_revision = document.revision;
  draw_frame(renderer, document, synced_revision, target);
  // Once untimed: a session's first edit also maps in the memory that later
  // ones find in the heap (the first-call benchmarks time that).
  const auto edit_and_undo = [&] {
    (void)run_mesh_command(document, static_cast<std::uint8_t>(CommandId::subdivide));
    (void)window_title(record, document);
    draw_frame(renderer, document, synced_revision, target);
    undo(document);
    (void)window_title(record, document);
    draw_frame(renderer, document, synced_revision, target);
  };
  edit_and_undo();
  double command_ms = 0, title_ms = 0, frame_ms = 0, sync_ms = 0, undo_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    (void)run_mesh_command(document, static_cast<std::uint8_t>(CommandId::subdivide));
    const double command = bench::ms_since(start);
    const auto title_start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(window_title(record, document));
    const double title = bench::ms_since(title_start);
    const auto frame_start = std::chrono::steady_clock::now();
    sync_ms += draw_frame(renderer, document, synced_revision, target);
    const double frame = bench::ms_since(frame_start);
    state.SetIterationTime((command + title + frame) / 1000.0);
    command_ms += command;
    title_ms += title;
    frame_ms += frame;

    // Back to the grid, as the undo command and its frame leave it.
    const auto undo_start = std::chrono::steady_clock::now();
    undo(document);
    undo_ms += bench::ms_since(undo_start);
    (void)window_title(record, document);
    draw_frame(renderer, document, synced_revision, target);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["faces_after"] = static_cast<double>(4 * mesh.faces.size());
  state.counters["edit_ms"] = edit_ms;
  state.counters["command_ms"] = command_ms / runs;
  state.counters["title_hash_ms"] = title_ms / runs;
  state.counters["frame_ms"] = frame_ms / runs;
  state.counters["scene_sync_ms"] = sync_ms / runs;
  state.counters["draw_ms"] = (frame_ms - sync_ms) / runs;
  state.counters["undo_ms"] = undo_ms / runs;
  state.counters["path_over_edit"] = (command_ms + title_ms + frame_ms) / runs / edit_ms;
}
BENCHMARK(BM_SubdivideWholePath)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::app
