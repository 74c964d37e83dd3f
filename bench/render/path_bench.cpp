// The path tracer's CPU work: volume analysis and hierarchy build on the
// worker (100k and 1M triangles), and the scene extraction that runs on the
// main thread at every sync (100k triangles with a painted face on each
// object).
#include <benchmark/benchmark.h>

#include "render/render_scenes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/path/path_preview.hpp"
#include "rulka/render/path/trace_bvh.hpp"
#include "rulka/render/path/trace_scene.hpp"
#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render {
namespace {

// Four tori, each with a painted face.
ProjectModel painted_tori(std::size_t triangles) {
  ProjectModel model = bench::torus_row(triangles, true);
  for (SceneObject& object : model.objects) {
    StoredGrid grid;
    grid.subdivisions = 16;
    grid.columns = 16;
    grid.rows = 16;
    grid.cells.assign(256, std::nullopt);
    if (!model.materials.empty()) grid.cells[7] = model.materials.front().id;
    object.mesh.faces.front().paint_grid = grid;
  }
  model.render_settings.is_studio_renderer_enabled = true;
  model.render_settings.is_diffuse_path_preview_enabled = true;
  return model;
}

void BM_PrepareTraceVolumes(benchmark::State& state) {
  const ProjectModel model = painted_tori(static_cast<std::size_t>(state.range(0)));
  const DrawList records = build_draw_list(model, true, false);
  const std::vector<TraceTriangle> triangles =
      collect_trace_triangles(records, model, PaintTables{}, index_object_positions(model.objects));
  for (auto _ : state) {
    // The worker is handed its list by move; copying 128 bytes a triangle
    // here is the bench's own cost, kept out of the timing.
    state.PauseTiming();
    std::vector<TraceTriangle> list = triangles;
    state.ResumeTiming();
    PreparedTraceScene scene = prepare_trace_volumes(std::move(list));
    benchmark::DoNotOptimize(scene.nodes.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_PrepareTraceVolumes)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Paint tables and trace triangles, as update_path_preview_scene builds
// them (the display triangles come from the viewport's own sync).
void BM_PathPreviewSceneExtraction(benchmark::State& state) {
  const ProjectModel model = painted_tori(static_cast<std::size_t>(state.range(0)));
  const DrawList records = build_draw_list(model, true, false);
  for (auto _ : state) {
    const PaintTables tables = build_paint_tables(model, records, true);
    std::vector<TraceTriangle> triangles =
        collect_trace_triangles(records, model, tables, index_object_positions(model.objects));
    benchmark::DoNotOptimize(triangles.data());
  }
}
BENCHMARK(BM_PathPreviewSceneExtraction)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::render
