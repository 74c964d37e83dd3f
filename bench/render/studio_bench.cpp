// The studio renderer's CPU work: the scene upload, the per-frame
// preparation (projection of every corner) with a moving and a still
// camera, and the environment prefiltering. The renderer here has no GL
// context, so the GPU uploads are left out.
#include <benchmark/benchmark.h>

#include "render/render_scenes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/environment/environment.hpp"
#include "rulka/render/studio/studio_renderer.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {
namespace {

// Four tori, studio renderer on.
ProjectModel tori(std::size_t triangles) {
  ProjectModel model = bench::torus_row(triangles, false);
  model.render_settings.is_studio_renderer_enabled = true;
  return model;
}

void BM_UploadStudioScene(benchmark::State& state) {
  const ProjectModel model = tori(static_cast<std::size_t>(state.range(0)));
  const DrawList records = build_draw_list(model, true, true);
  for (auto _ : state) {
    StudioRenderer studio;
    upload_studio_scene(studio, model, records);
    benchmark::DoNotOptimize(studio.objects.data());
  }
  state.counters["triangles"] = static_cast<double>(records.triangle_count());
}
BENCHMARK(BM_UploadStudioScene)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Every frame turns the camera: all corners are projected again.
void BM_PrepareStudioFrameMoving(benchmark::State& state) {
  const ProjectModel model = tori(static_cast<std::size_t>(state.range(0)));
  const DrawList records = build_draw_list(model, true, true);
  StudioRenderer studio;
  upload_studio_scene(studio, model, records);
  ViewportCamera camera;
  const ViewportRect rect{0, 0, 1280, 800};
  for (auto _ : state) {
    camera.yaw += 0.001f;
    prepare_studio_frame(studio, camera, SelectionState{}, rect, ShadingMode::shaded);
    benchmark::DoNotOptimize(studio.vertex_scratch.data());
  }
  state.counters["triangles"] = static_cast<double>(records.triangle_count());
}
BENCHMARK(BM_PrepareStudioFrameMoving)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A still view: nothing the vertex lists read changed, so they are kept.
void BM_PrepareStudioFrameStill(benchmark::State& state) {
  const ProjectModel model = tori(static_cast<std::size_t>(state.range(0)));
  const DrawList records = build_draw_list(model, true, true);
  StudioRenderer studio;
  upload_studio_scene(studio, model, records);
  const ViewportCamera camera;
  const ViewportRect rect{0, 0, 1280, 800};
  for (auto _ : state) {
    prepare_studio_frame(studio, camera, SelectionState{}, rect, ShadingMode::shaded);
    benchmark::DoNotOptimize(studio.packed);
  }
}
BENCHMARK(BM_PrepareStudioFrameStill)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_PrefilterEnvironment(benchmark::State& state) {
  const std::optional<EnvironmentImage> image = load_environment_image(kBuiltinEnvironments[0]);
  for (auto _ : state) {
    const PrefilteredEnvironment cube = prefilter_environment_texels(image);
    benchmark::DoNotOptimize(cube.levels[0].data());
  }
}
BENCHMARK(BM_PrefilterEnvironment)->Unit(benchmark::kMillisecond);

void BM_BuildBrdfLut(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(build_brdf_lut_texels().data());
}
BENCHMARK(BM_BuildBrdfLut)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::render
