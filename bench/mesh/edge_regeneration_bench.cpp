// Edge regeneration on quad grids of 10k, 100k and 1M face corners.
#include <benchmark/benchmark.h>

#include <cmath>

#include "peak_memory.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace {

// A square grid of quads with about `corners` face corners.
rulka::Mesh quad_grid(std::int64_t corners) {
  rulka::ScopedSeededIds ids(7);
  // Each quad has four corners, so the side is the root of a quarter of `corners`, rounded down:
  // 10,000 gives 50 x 50 quads and exactly 10,000 corners, while 100,000 gives 158 x 158 quads and
  // 99,856 corners.
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(corners) / 4.0));
  rulka::Mesh mesh;
  mesh.id = rulka::new_uuid();
  for (std::size_t y = 0; y <= side; ++y) {
    for (std::size_t x = 0; x <= side; ++x) {
      mesh.vertices.push_back({rulka::new_uuid(), {static_cast<float>(x), static_cast<float>(y), 0}});
    }
  }
  // A row holds side + 1 vertices, one more than its quads, hence the stride.
  const auto at = [&](std::size_t x, std::size_t y) { return mesh.vertices[y * (side + 1) + x].id; };
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      mesh.faces.push_back(rulka::new_face_without_uvs({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}));
    }
  }
  // The edge list is still empty here; a caller that needs edges must sync first.
  return mesh;
}

void set_corner_counters(benchmark::State& state, const rulka::Mesh& mesh) {
  std::int64_t corners = 0;
  // Counted from the faces, since rounding the side can leave fewer corners than the benchmark
  // argument asks for.
  for (const auto& face : mesh.faces) corners += static_cast<std::int64_t>(face.vertex_ids.size());
  state.counters["corners"] = static_cast<double>(corners);
  state.SetItemsProcessed(state.iterations() * corners);
}

// Every edge new: the mesh arrives without edges.
void BM_SyncMeshEdgesFromScratch(benchmark::State& state) {
  rulka::Mesh mesh = quad_grid(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    // Without this reset, later iterations would find the edges of the one before and measure the
    // keeping case.
    mesh.edges = {};
    state.ResumeTiming();
    rulka::sync_mesh_edges(mesh);
    benchmark::DoNotOptimize(mesh.edges.data());
  }
  set_corner_counters(state, mesh);
  // The last iteration left the edges filled, so they are emptied again for the memory run, which
  // stays outside the timed loop.
  mesh.edges = {};
  state.counters["peak_MB"] = rulka::bench::peak_megabytes([&] { rulka::sync_mesh_edges(mesh); });
}

// The common case after an edit: nearly every edge survives with its id.
void BM_SyncMeshEdgesKeepingEdges(benchmark::State& state) {
  rulka::Mesh mesh = quad_grid(state.range(0));
  // This untimed first sync creates the edges, so even the first timed call finds them in place.
  rulka::sync_mesh_edges(mesh);
  for (auto _ : state) {
    rulka::sync_mesh_edges(mesh);
    benchmark::DoNotOptimize(mesh.edges.data());
  }
  set_corner_counters(state, mesh);
}

BENCHMARK(BM_SyncMeshEdgesFromScratch)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncMeshEdgesKeepingEdges)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
