// Hole filling, bridging, loop pairing and loop selection at growing sizes:
// a star-shaped hole (half its corners reflex, so ear clipping does the work)
// of 1k and 10k edges, a bridge between two faces of up to 10k vertices,
// pair_ring_loops between loops of up to 5k vertices, and edge loop selection
// on a quad torus of up to 100k faces.
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/bridge.hpp"
#include "rulka/core/modeling/fill_holes.hpp"
#include "rulka/core/modeling/loop_pairing.hpp"
#include "rulka/core/topology/edge_loops.hpp"

namespace {

// A flat ring of quads whose inner rim is a star of n corners.
rulka::Mesh star_hole(std::size_t n) {
  rulka::ScopedSeededIds ids(31);
  std::vector<rulka::Vertex> vertices;
  for (std::size_t ring = 0; ring < 2; ++ring) {
    for (std::size_t i = 0; i < n; ++i) {
      const double a = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(n);
      const double r = ring == 0 ? (i % 2 == 0 ? 1.0 : 0.95) : 1.5;
      vertices.push_back(
          {rulka::new_uuid(), {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 0}});
    }
  }
  std::vector<rulka::Face> faces;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    faces.push_back(rulka::new_face({vertices[i].id, vertices[n + i].id, vertices[n + j].id, vertices[j].id}));
  }
  return rulka::rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

void BM_FillStarHole(benchmark::State& state) {
  const rulka::Mesh mesh = star_hole(static_cast<std::size_t>(state.range(0)));
  const rulka::IdSet inner{mesh.edges[3].id};  // a side of the first quad on the inner rim
  for (auto _ : state) benchmark::DoNotOptimize(rulka::fill_holes_touching_selection(mesh, inner));
}
BENCHMARK(BM_FillStarHole)->Arg(1000)->Arg(10000)->ArgName("edges")->Unit(benchmark::kMillisecond);

// Two parallel n-gons facing apart, joined by a tube.
void BM_BridgeFaceLoops(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  rulka::ScopedSeededIds ids(32);
  std::vector<rulka::Vertex> vertices;
  for (const float z : {0.0f, 1.0f}) {
    for (std::size_t i = 0; i < n; ++i) {
      const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(n);
      vertices.push_back({rulka::new_uuid(), {std::cos(a), std::sin(a), z}});
    }
  }
  std::vector<rulka::Uuid> bottom, top;
  for (std::size_t i = 0; i < n; ++i) {
    bottom.push_back(vertices[n - 1 - i].id);
    top.push_back(vertices[n + i].id);
  }
  std::vector<rulka::Face> faces{rulka::new_face(bottom), rulka::new_face(top)};
  const rulka::IdSet selected{faces[0].id, faces[1].id};
  const rulka::Mesh mesh = rulka::rebuild_mesh_edges(std::move(vertices), std::move(faces));
  for (auto _ : state) benchmark::DoNotOptimize(rulka::bridge_face_loops(mesh, selected));
}
BENCHMARK(BM_BridgeFaceLoops)->Arg(100)->Arg(1000)->Arg(10000)->ArgName("vertices")->Unit(benchmark::kMillisecond);

// Loops of n and n - 3 vertices, the inner one wobbling so that buckets
// differ in size.
void BM_PairRingLoops(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  rulka::ScopedSeededIds ids(33);
  std::vector<rulka::Vertex> outer, inner;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(n);
    outer.push_back({rulka::new_uuid(), {2 * std::cos(a), 2 * std::sin(a), 0}});
  }
  for (std::size_t i = 0; i + 3 < n; ++i) {
    const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(n - 3);
    const float r = 1.0f + 0.2f * std::sin(7 * a);
    inner.push_back({rulka::new_uuid(), {r * std::cos(a), r * std::sin(a), 0}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(rulka::pair_ring_loops(outer, inner));
}
BENCHMARK(BM_PairRingLoops)->Arg(50)->Arg(500)->Arg(5000)->ArgName("vertices")->Unit(benchmark::kMillisecond);

void BM_FindEdgeLoop(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  rulka::ScopedSeededIds ids(34);
  const rulka::Mesh torus = rulka::bench::quad_torus(rows, rows * 8 / 5, 0.0f, 0);
  const rulka::IdSet selected{torus.edges[torus.edges.size() / 2].id};
  for (auto _ : state) benchmark::DoNotOptimize(rulka::find_edge_loop(torus, selected));
  state.counters["faces"] = static_cast<double>(torus.faces.size());
}
BENCHMARK(BM_FindEdgeLoop)->Arg(25)->Arg(250)->ArgName("rows")->Unit(benchmark::kMillisecond);

}  // namespace
