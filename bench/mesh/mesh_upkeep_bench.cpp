// The shared mesh routines that every edit ends with, on quad tori of 10k to
// 400k faces: edge regeneration (keeping every edge, and from an empty edge
// list), winding repair of a torus whose every other row is turned over (also
// with its faces shuffled, at 1M faces), and the UV map sync and reset that a
// brush sample and the UV tools run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/winding.hpp"

namespace {

using namespace rulka;

Mesh torus_of(std::int64_t faces) {
  ScopedSeededIds ids(7);
  const auto rows = static_cast<std::size_t>(std::sqrt(static_cast<double>(faces) / 2.0));
  return bench::quad_torus(rows, static_cast<std::size_t>(faces) / rows, 0.0f, 0);
}

void BM_SyncMeshEdgesKeep(benchmark::State& state) {
  const Mesh mesh = torus_of(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Mesh copy = mesh;
    state.ResumeTiming();
    sync_mesh_edges(copy);
    benchmark::DoNotOptimize(copy.edges.data());
  }
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(BM_SyncMeshEdgesKeep)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);

void BM_SyncMeshEdgesFresh(benchmark::State& state) {
  Mesh mesh = torus_of(state.range(0));
  for (auto _ : state) {
    mesh.edges.clear();
    sync_mesh_edges(mesh);
    benchmark::DoNotOptimize(mesh.edges.data());
  }
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(BM_SyncMeshEdgesFresh)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);

// Every other row turned over: one closed component decided by volume, half
// of the faces reversed, then the edges regenerated.
void BM_OrientFaceWindingHalfFlipped(benchmark::State& state) {
  Mesh mesh = torus_of(state.range(0));
  const auto rows = static_cast<std::size_t>(std::sqrt(static_cast<double>(state.range(0)) / 2.0));
  const std::size_t columns = mesh.faces.size() / rows;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if ((f / columns) % 2 == 1) std::reverse(mesh.faces[f].vertex_ids.begin(), mesh.faces[f].vertex_ids.end());
  }
  sync_mesh_edges(mesh);
  std::size_t flipped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Mesh copy = mesh;
    state.ResumeTiming();
    flipped = orient_face_winding(copy).size();
    benchmark::DoNotOptimize(copy.faces.data());
  }
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
  state.counters["flipped"] = static_cast<double>(flipped);
}
BENCHMARK(BM_OrientFaceWindingHalfFlipped)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);

// Already outward: the whole analysis runs, nothing is reversed.
void BM_OrientFaceWindingConsistent(benchmark::State& state) {
  Mesh mesh = torus_of(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(orient_face_winding(mesh).size());
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(BM_OrientFaceWindingConsistent)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);

// The same repair on a 1M-face torus whose face list is shuffled (a seeded
// permutation) and whose every other row is turned over: neighbouring faces
// lie far apart in memory, as in the output of a bevel, which lists inset
// faces, then bands, then corners.
void BM_OrientFaceWindingScattered(benchmark::State& state) {
  Mesh mesh = torus_of(state.range(0));
  const auto rows = static_cast<std::size_t>(std::sqrt(static_cast<double>(state.range(0)) / 2.0));
  const std::size_t columns = mesh.faces.size() / rows;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if ((f / columns) % 2 == 1) std::reverse(mesh.faces[f].vertex_ids.begin(), mesh.faces[f].vertex_ids.end());
  }
  std::mt19937 random(11);
  std::shuffle(mesh.faces.begin(), mesh.faces.end(), random);
  sync_mesh_edges(mesh);
  std::size_t flipped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Mesh copy = mesh;
    state.ResumeTiming();
    flipped = orient_face_winding_in_place(copy);
    benchmark::DoNotOptimize(copy.faces.data());
  }
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
  state.counters["flipped"] = static_cast<double>(flipped);
}
BENCHMARK(BM_OrientFaceWindingScattered)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_SyncUvWorkspace(benchmark::State& state) {
  const Mesh mesh = torus_of(state.range(0));
  UvWorkspace workspace = new_uv_workspace(mesh);
  for (auto _ : state) {
    sync_uv_workspace(workspace, mesh);
    benchmark::DoNotOptimize(workspace.maps.data());
  }
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(BM_SyncUvWorkspace)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ApplyActiveUvMapToFaces(benchmark::State& state) {
  Mesh mesh = torus_of(state.range(0));
  const UvWorkspace workspace = new_uv_workspace(mesh);
  for (auto _ : state) {
    apply_active_uv_map_to_faces(workspace, mesh);
    benchmark::DoNotOptimize(mesh.faces.data());
  }
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(BM_ApplyActiveUvMapToFaces)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ResetActiveMapFaceUvs(benchmark::State& state) {
  const Mesh mesh = torus_of(state.range(0));
  UvWorkspace workspace = new_uv_workspace(mesh);
  for (auto _ : state) {
    reset_active_map_face_uvs(workspace, mesh);
    benchmark::DoNotOptimize(workspace.maps.data());
  }
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(BM_ResetActiveMapFaceUvs)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
