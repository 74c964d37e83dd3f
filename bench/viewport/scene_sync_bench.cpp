// A scene synchronisation as an edit makes it, with the GL of these
// machines (Mesa's llvmpipe through the tests' surfaceless EGL context): the
// snapshot, the studio's scene and its buffers, and the first frame that
// sends the vertices. The scenes:
//   OneObject/n   one grid of n faces, a vertex of it moved before every
//                 synchronisation, as an edit of it does;
//   OneObjectRenamed/n  the same at a new revision but unchanged, as after
//                 an edit that leaves its geometry (a rename, a material);
//   ManyObjects   64 objects of 16,384 faces each (1M in all), of which an
//                 edit changed one.
// Counters: "frame_ms" the first frame after (its vertices and clips),
// "sync_ms" the synchronisation alone, and of it "snapshot_ms" the snapshot
// and "studio_ms" the studio's upload.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/platform/offscreen_gl.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {
namespace {

constexpr std::uint32_t kWidth = 1440;
constexpr std::uint32_t kHeight = 900;
constexpr ViewportRect kRect{0, 0, kWidth, kHeight};

bool gl_ready(benchmark::State& state) {
  static const std::unique_ptr<platform::OffscreenGlContext> context = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    auto made = platform::OffscreenGlContext::create(false);
    if (!made) return std::unique_ptr<platform::OffscreenGlContext>();
    return std::move(*made);
  }();
  if (!context) state.SkipWithError("no headless GL context");
  return context != nullptr;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

ProjectModel grids(std::size_t objects, std::int64_t faces_each) {
  ScopedSeededIds ids(4);
  ProjectModel model = new_document();
  model.objects.clear();
  const Mesh grid = bench::quad_grid(faces_each, true);
  for (std::size_t i = 0; i < objects; ++i) {
    SceneObject object = new_scene_object("Grid");
    object.mesh = grid;
    object.transform.position = {150.0f * static_cast<float>(i % 8), 0.0f, 150.0f * static_cast<float>(i / 8)};
    object.uv_workspace = new_uv_workspace(object.mesh);
    model.objects.push_back(std::move(object));
  }
  return model;
}

// `edit(model)` before each synchronisation.
template <class Edit>
void run_syncs(benchmark::State& state, ProjectModel model, Edit&& edit) {
  if (!gl_ready(state)) return;
  ViewportRenderer renderer = create_renderer(model, kWidth, kHeight);
  std::uint64_t revision = 1;
  sync_scene(renderer, model, revision);
  prepare_viewport_frame(renderer, kRect);
  glFinish();
  double sync_ms = 0, frame_ms = 0, snapshot_ms = 0, studio_ms = 0;
  for (auto _ : state) {
    edit(model);
    const auto start = std::chrono::steady_clock::now();
    // sync_scene's steps, timed apart.
    release_studio_scene(renderer.studio);
    sync_scene_snapshot(renderer, model, ++revision);
    snapshot_ms += ms_since(start);
    const auto studio_start = std::chrono::steady_clock::now();
    upload_studio_scene(renderer.studio, model, renderer.display);
    glFinish();
    studio_ms += ms_since(studio_start);
    sync_ms += ms_since(start);
    const auto frame_start = std::chrono::steady_clock::now();
    prepare_viewport_frame(renderer, kRect);
    build_viewport_overlays(renderer, kRect);
    render_viewport(renderer, kRect, 0);
    glFinish();
    frame_ms += ms_since(frame_start);
    state.SetIterationTime(ms_since(start) / 1000.0);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["sync_ms"] = sync_ms / runs;
  state.counters["snapshot_ms"] = snapshot_ms / runs;
  state.counters["studio_ms"] = studio_ms / runs;
  state.counters["frame_ms"] = frame_ms / runs;
  state.counters["triangles"] = static_cast<double>(renderer.display.triangle_count());
}

void BM_SyncOneObject(benchmark::State& state) {
  run_syncs(state, grids(1, state.range(0)),
            [](ProjectModel& model) { model.objects.front().mesh.vertices.front().position.y += 0.001f; });
}
BENCHMARK(BM_SyncOneObject)->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SyncOneObjectRenamed(benchmark::State& state) {
  run_syncs(state, grids(1, state.range(0)), [](ProjectModel&) {});
}
BENCHMARK(BM_SyncOneObjectRenamed)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SyncManyObjectsOneEdited(benchmark::State& state) {
  // One vertex of the first object moved a little each time.
  run_syncs(state, grids(64, 16'384),
            [](ProjectModel& model) { model.objects.front().mesh.vertices.front().position.y += 0.001f; });
}
BENCHMARK(BM_SyncManyObjectsOneEdited)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::render
