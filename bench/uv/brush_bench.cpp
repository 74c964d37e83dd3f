// Brush samples on a torus of 10k and 100k quads with a 1024 x 1024 atlas.
// A sample runs once per frame while the user paints, so each must stay far
// below 16 ms: painting in place (the usual sample), with x symmetry (a
// search of every face for the mirrored point), and starting from a copy of
// the object (the first sample on it, or after something else changed the
// document). The very first sample on an object without an atlas also lays
// out and packs the atlas; it is timed on its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/edit/uv_stroke.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/core/uv/paint_stroke.hpp"

namespace {

using namespace rulka;

struct BrushScene {
  Document document;
  Uuid object_id;
  std::vector<std::pair<Uuid, Vector3>> path;  // face and centroid, along one ring
};

BrushScene brush_scene(std::int64_t faces, bool mirror_x, bool with_atlas = true) {
  ScopedSeededIds ids(26);
  const auto rows = static_cast<std::size_t>(faces / 250);
  SceneObject object;
  object.id = new_uuid();
  object.name = "Torus";
  object.mesh = bench::quad_torus(rows, 250, 0, 0);
  object.uv_workspace = new_uv_workspace(object.mesh);
  ProjectModel model;
  model.id = new_uuid();
  Material material;
  material.id = new_uuid();
  model.materials.push_back(material);
  model.objects.push_back(std::move(object));
  if (mirror_x) model.symmetry.axes = SymmetryAxisSet{SymmetryAxis::x};
  BrushScene scene{create_editor(std::move(model)), {}, {}};
  scene.document.active_material_id = material.id;
  const SceneObject& placed = scene.document.model.objects[0];
  scene.object_id = placed.id;
  IdMap<Vector3> positions;
  for (const Vertex& v : scene.document.model.objects[0].mesh.vertices) positions[v.id] = v.position;
  for (std::size_t i = 0; i < 64; ++i) {
    const Face& face = placed.mesh.faces[(rows / 3) * 250 + 100 + i];
    Vector3 sum{};
    for (const Uuid& id : face.vertex_ids) sum = sum + positions.at(id);
    scene.path.push_back({face.id, sum * 0.25f});
  }
  if (!with_atlas) return scene;
  // The atlas is given up front: the first sample on an object without one
  // lays out and packs one island per face (BM_FirstBrushSample). That first
  // sample (and the stroke's copy) is not timed.
  scene.document.model.objects[0].uv_workspace.material_atlas = new_material_atlas(1024, 1024);
  (void)apply_paint_stroke(scene.document, scene.object_id, scene.path[0].first, scene.path[0].second, 24);
  return scene;
}

void run_samples(benchmark::State& state, bool mirror_x, bool from_copy) {
  BrushScene scene = brush_scene(state.range(0), mirror_x);
  std::size_t step = 0;
  for (auto _ : state) {
    if (from_copy) ++scene.document.revision;  // as if something else changed the document
    const auto& [face, point] = scene.path[step++ % scene.path.size()];
    benchmark::DoNotOptimize(apply_paint_stroke(scene.document, scene.object_id, face, point, 24));
  }
}

// The first sample on an object without an atlas: a box projection and
// the packing of one island per face, at several sizes so growth shows.
// Growth should stay near n log n: the packer skips corner candidates that
// an island certainly cannot use instead of testing each one.
void BM_FirstBrushSample(benchmark::State& state) {
  const BrushScene scene = brush_scene(state.range(0), false, false);
  const auto& [face, point] = scene.path[0];
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<Document>(scene.document);
    state.ResumeTiming();
    benchmark::DoNotOptimize(apply_paint_stroke(*document, scene.object_id, face, point, 24));
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
}

// Whether the brush can paint through a laid-out map as it is, the test the
// first sample makes before it keeps a map: a torus of 10k or 100k quads
// whose faces lie in one island, each a sheared cell of a square grid, so
// that neighbours share sides and their bounds overlap.
void BM_PaintLayoutTest(benchmark::State& state) {
  ScopedSeededIds ids(27);
  const std::size_t columns = 250;
  const auto rows = static_cast<std::size_t>(state.range(0)) / columns;
  const Mesh mesh = bench::quad_torus(rows, columns, 0, 0);
  UvWorkspace workspace = new_uv_workspace(mesh);
  UvMap& map = workspace.maps.front();
  // Row y is shifted by y / 2 cells, so rows share their sides.
  const float width = 1.0f / (static_cast<float>(columns) + 0.5f * static_cast<float>(rows) + 1.0f);
  const float height = 1.0f / (static_cast<float>(rows) + 1.0f);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const auto x = static_cast<float>(f % columns);
    const auto y = static_cast<float>(f / columns);
    const float shift = 0.5f * y;
    const float next_shift = 0.5f * (y + 1.0f);
    map.face_coordinates[mesh.faces[f].id] = {{(x + shift) * width, y * height},
                                              {(x + 1.0f + shift) * width, y * height},
                                              {(x + 1.0f + next_shift) * width, (y + 1.0f) * height},
                                              {(x + next_shift) * width, (y + 1.0f) * height}};
  }
  for (auto _ : state) benchmark::DoNotOptimize(uv_map_has_paint_layout(map, mesh, 1024));
  state.counters["laid_out"] = uv_map_has_paint_layout(map, mesh, 1024) ? 1 : 0;
}

void BM_BrushSample(benchmark::State& state) { run_samples(state, false, false); }
void BM_BrushSampleMirrorX(benchmark::State& state) { run_samples(state, true, false); }
void BM_BrushSampleFromCopy(benchmark::State& state) { run_samples(state, false, true); }

}  // namespace

BENCHMARK(BM_FirstBrushSample)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintLayoutTest)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushSample)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushSampleMirrorX)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushSampleFromCopy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
