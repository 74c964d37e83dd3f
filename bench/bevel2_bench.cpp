// The self-intersection test on quad tori of about 2k, 8k and 32k triangles
// (grid-accelerated: time should grow about linearly), and the edge bevel of
// every edge of a 10k-face torus (a face-loop selection: face bevel of all
// faces, then the self-intersection test of the candidate).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/edge_bevel.hpp"
#include "rulka/core/bevel/self_intersection.hpp"

namespace {

void BM_SelfIntersectionTorus(benchmark::State& state) {
  rulka::ScopedSeededIds ids(24);
  const auto side = static_cast<std::size_t>(state.range(0));
  const rulka::Mesh torus = rulka::bench::quad_torus(side, side, 0, 0);
  for (auto _ : state) {
    bool free = rulka::is_free_of_self_intersections(torus);
    benchmark::DoNotOptimize(free);
  }
  state.counters["triangles"] = static_cast<double>(2 * torus.faces.size());
}
BENCHMARK(BM_SelfIntersectionTorus)->Arg(32)->Arg(64)->Arg(128)->ArgName("side")->Unit(benchmark::kMillisecond);

void BM_EdgeBevelEveryEdge(benchmark::State& state) {
  rulka::ScopedSeededIds ids(24);
  const rulka::Mesh torus = rulka::bench::quad_torus(100, 100, 0, 0);
  rulka::IdSet every_edge;
  for (const rulka::Edge& edge : torus.edges) every_edge.insert(edge.id);
  const auto segments = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    auto result = rulka::bevel_edges(torus, every_edge, 0.005f, segments);
    benchmark::DoNotOptimize(result);
  }
  state.counters["faces"] = static_cast<double>(torus.faces.size());
}
BENCHMARK(BM_EdgeBevelEveryEdge)->Arg(1)->Arg(3)->ArgName("segments")->Unit(benchmark::kMillisecond);

}  // namespace
