// The self-intersection test on quad tori of about 2k, 8k and 32k triangles
// (grid-accelerated: time should grow about linearly), and the edge bevel of
// every edge of a 10k-face torus. Every edge selected is a face-loop
// selection: the face bevel of all faces, whose candidate then takes the
// self-intersection test. On a round torus (100 x 100) no inner side is sharp
// enough to bevel and both attempts refuse; a torus of square section
// (2500 x 4) bevels its four sharp rings.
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
  const bool square = state.range(1) != 0;
  const rulka::Mesh torus = square ? rulka::bench::quad_torus(2500, 4, 0, 0) : rulka::bench::quad_torus(100, 100, 0, 0);
  rulka::IdSet every_edge;
  for (const rulka::Edge& edge : torus.edges) every_edge.insert(edge.id);
  const auto segments = static_cast<std::uint8_t>(state.range(0));
  std::size_t result_faces = 0;
  for (auto _ : state) {
    auto result = rulka::bevel_edges(torus, every_edge, 0.005f, segments);
    result_faces = result ? result->mesh.faces.size() : 0;
    benchmark::DoNotOptimize(result);
  }
  state.counters["faces"] = static_cast<double>(torus.faces.size());
  state.counters["result_faces"] = static_cast<double>(result_faces);
}
BENCHMARK(BM_EdgeBevelEveryEdge)
    ->ArgsProduct({{1, 3}, {0, 1}})
    ->ArgNames({"segments", "square"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
