// The evaluated mesh (hidden faces and subdivision preview) at levels 1, 2
// and 3 on closed quad meshes of 1k, 10k and 50k faces. Counters: output
// faces, fresh ids handed out per second, and the memory one call makes
// resident at its peak (peak_MB). Times include freeing the result, as a
// caller replacing its previous evaluated mesh does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "bench_meshes.hpp"
#include "peak_memory.hpp"

#include "rulka/base/id_source.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/evaluation/flat_mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace {

// Peak memory of one call, per (quads, level), measured once per program in
// a forked copy (peak_memory.hpp), so the timed repetitions pay nothing.
std::map<std::pair<std::int64_t, std::int64_t>, double> evaluate_peaks;

void BM_EvaluateMesh(benchmark::State& state) {
  const rulka::Mesh mesh = rulka::bench::quad_torus_of_about(state.range(0));
  const auto level = static_cast<std::uint8_t>(state.range(1));
  const rulka::IdSet hidden;
  std::size_t faces = 0, fresh_ids = 0;
  const auto [entry, first] = evaluate_peaks.try_emplace({state.range(0), state.range(1)}, 0.0);
  if (first) {
    entry->second =
        rulka::bench::peak_megabytes([&] { benchmark::DoNotOptimize(rulka::evaluate_mesh(mesh, level, hidden)); });
  }
  for (auto _ : state) {
    rulka::Mesh out = rulka::evaluate_mesh(mesh, level, hidden);
    faces = out.faces.size();
    fresh_ids = 1 + out.faces.size() + out.edges.size() + out.vertices.size() - mesh.vertices.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["faces_in"] = static_cast<double>(mesh.faces.size());
  state.counters["faces_out"] = static_cast<double>(faces);
  state.counters["ids_per_s"] =
      benchmark::Counter(static_cast<double>(fresh_ids), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = entry->second;
}
BENCHMARK(BM_EvaluateMesh)
    ->ArgsProduct({{1000, 10000, 50000}, {1, 2, 3}})
    ->ArgNames({"quads", "level"})
    ->Unit(benchmark::kMillisecond);

// Hiding one face costs a copy of the stored mesh and an edge regeneration
// before the same subdivision.
void BM_EvaluateMeshWithHiddenFace(benchmark::State& state) {
  const rulka::Mesh mesh = rulka::bench::quad_torus_of_about(state.range(0));
  const rulka::IdSet hidden{mesh.faces.front().id};
  for (auto _ : state) benchmark::DoNotOptimize(rulka::evaluate_mesh(mesh, 2, hidden));
}
BENCHMARK(BM_EvaluateMeshWithHiddenFace)->Arg(10000)->ArgName("quads")->Unit(benchmark::kMillisecond);

// The flat form (what drawing, picking and export read) of level 2 on 10k
// quads and level 3 on 100k quads: straight from the subdivision's index
// arrays, and through evaluate_mesh's records and then flattened; and of
// 1M quads as they are (level 0), as the viewport reads an edited mesh.
void BM_EvaluateFlatMesh(benchmark::State& state) {
  const rulka::Mesh mesh = rulka::bench::quad_torus_of_about(state.range(0));
  const auto level = static_cast<std::uint8_t>(state.range(1));
  const rulka::IdSet hidden;
  std::size_t triangles = 0;
  for (auto _ : state) {
    rulka::FlatMesh flat = rulka::evaluate_flat_mesh(mesh, level, hidden);
    triangles = flat.triangle_count();
    benchmark::DoNotOptimize(flat);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_EvaluateFlatMesh)
    ->Args({10000, 2})
    ->Args({100000, 3})
    ->Args({1000000, 0})
    ->ArgNames({"quads", "level"})
    ->Unit(benchmark::kMillisecond);

void BM_EvaluateMeshThenFlatten(benchmark::State& state) {
  const rulka::Mesh mesh = rulka::bench::quad_torus_of_about(state.range(0));
  const auto level = static_cast<std::uint8_t>(state.range(1));
  const rulka::IdSet hidden;
  for (auto _ : state) {
    rulka::FlatMesh flat = rulka::flatten_mesh(rulka::evaluate_mesh(mesh, level, hidden));
    benchmark::DoNotOptimize(flat);
  }
}
BENCHMARK(BM_EvaluateMeshThenFlatten)
    ->Args({10000, 2})
    ->Args({100000, 3})
    ->ArgNames({"quads", "level"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
