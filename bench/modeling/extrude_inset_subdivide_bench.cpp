// Extrude, inset and subdivide on quad grids of 10k and 100k faces, the edits
// working on half of the faces (the lower half of the rows: one large region)
// or, for subdivide, on all of them. On the larger grid the edge
// regeneration that every edit ends with takes the largest share.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_meshes.hpp"
#include "peak_memory.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/extrude_faces.hpp"
#include "rulka/core/modeling/inset_faces.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"

namespace {

rulka::IdSet first_faces(const rulka::Mesh& mesh, std::size_t count) {
  rulka::IdSet ids;
  for (std::size_t f = 0; f < count && f < mesh.faces.size(); ++f) ids.insert(mesh.faces[f].id);
  return ids;
}

void set_face_counters(benchmark::State& state, const rulka::Mesh& mesh, std::size_t edited) {
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
  state.counters["edited"] = static_cast<double>(edited);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(edited));
}

template <class Edit>
void run_on_half(benchmark::State& state, bool bumpy, Edit edit) {
  const rulka::Mesh mesh = rulka::bench::quad_grid(state.range(0), bumpy);
  const rulka::IdSet half = first_faces(mesh, mesh.faces.size() / 2);
  for (auto _ : state) {
    auto result = edit(mesh, half);
    if (!result) state.SkipWithError("the edit gave nothing");
    benchmark::DoNotOptimize(result);
  }
  set_face_counters(state, mesh, half.size());
  state.counters["peak_MB"] = rulka::bench::peak_megabytes([&] { benchmark::DoNotOptimize(edit(mesh, half)); });
}

void BM_ExtrudeHalfAsRegion(benchmark::State& state) {
  run_on_half(state, true,
              [](const auto& mesh, const auto& ids) { return rulka::extrude_faces(mesh, ids, 0.5f, false); });
}

void BM_ExtrudeHalfPerFace(benchmark::State& state) {
  run_on_half(state, true,
              [](const auto& mesh, const auto& ids) { return rulka::extrude_faces(mesh, ids, 0.5f, true); });
}

void BM_InsetHalfPerFace(benchmark::State& state) {
  run_on_half(state, true,
              [](const auto& mesh, const auto& ids) { return rulka::inset_faces(mesh, ids, 0.2f, false); });
}

// A flat region places its vertices by mean value weights over its outline
// (a bumpy one only moves its outline, which is cheaper).
void BM_InsetHalfAsFlatRegion(benchmark::State& state) {
  run_on_half(state, false,
              [](const auto& mesh, const auto& ids) { return rulka::inset_faces(mesh, ids, 0.2f, true); });
}

void BM_SubdivideAll(benchmark::State& state) {
  const rulka::Mesh mesh = rulka::bench::quad_grid(state.range(0), true);
  const rulka::IdSet all = first_faces(mesh, mesh.faces.size());
  for (auto _ : state) {
    auto result = rulka::subdivide_faces(mesh, all);
    if (!result) state.SkipWithError("the edit gave nothing");
    benchmark::DoNotOptimize(result);
  }
  set_face_counters(state, mesh, all.size());
}

}  // namespace

BENCHMARK(BM_ExtrudeHalfAsRegion)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtrudeHalfPerFace)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsetHalfPerFace)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsetHalfAsFlatRegion)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubdivideAll)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
