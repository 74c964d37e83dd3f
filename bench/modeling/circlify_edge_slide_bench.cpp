// Loop edits on a closed quad torus: circlify with preserve surface (every
// loop vertex's target is carried onto the surface, so the cost is loop
// vertices times the triangles a query must look at) and edge slide of a
// whole ring. The torus has 1000 rings of `columns` quads; the edited loop
// runs once around it through one vertex of every ring.
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/modeling/circlify.hpp"
#include "rulka/core/modeling/edge_slide.hpp"

namespace {

constexpr std::size_t kRings = 1000;

struct LoopOnTorus {
  rulka::Mesh mesh;
  rulka::IdSet loop_edges;
};

// A torus of 1000 x (quads / 1000) quads; the loop through the top vertex of
// every ring, pushed in and out by up to `wobble` of its radius (well within
// a quad) so circlify has work to do.
LoopOnTorus loop_on_torus(std::int64_t quads, float wobble) {
  rulka::ScopedSeededIds ids(41);
  const std::size_t columns = static_cast<std::size_t>(quads) / kRings;
  LoopOnTorus result{rulka::bench::quad_torus(kRings, columns, 0.0f, 0), {}};
  const std::size_t top = columns / 4;  // b = pi / 2
  std::vector<rulka::Uuid> loop;
  for (std::size_t r = 0; r < kRings; ++r) {
    rulka::Vertex& vertex = result.mesh.vertices[r * columns + top];
    const float scale = 1.0f + wobble * std::sin(static_cast<float>(r) * 0.37f);
    vertex.position.x *= scale;
    vertex.position.z *= scale;
    loop.push_back(vertex.id);
  }
  rulka::EdgeKeySet keys;
  for (std::size_t r = 0; r < kRings; ++r) keys.insert(rulka::make_edge_key(loop[r], loop[(r + 1) % kRings]));
  for (const rulka::Edge& edge : result.mesh.edges) {
    if (keys.contains(rulka::make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]))) result.loop_edges.insert(edge.id);
  }
  return result;
}

void BM_CirclifyPreserveSurface(benchmark::State& state) {
  const LoopOnTorus input = loop_on_torus(state.range(0), 0.003f);
  std::size_t moved = 0;
  for (auto _ : state) {
    auto result = rulka::circlify_selection(input.mesh, rulka::ComponentSelectionMode::edge, {}, input.loop_edges, {},
                                            1.0f, true, true);
    moved = result ? result->moved_vertex_ids.size() : 0;
    benchmark::DoNotOptimize(result);
  }
  state.counters["triangles"] = static_cast<double>(input.mesh.faces.size() * 2);
  state.counters["loop_vertices"] = static_cast<double>(input.loop_edges.size());
  state.counters["moved"] = static_cast<double>(moved);
}
BENCHMARK(BM_CirclifyPreserveSurface)->Arg(20'000)->Arg(100'000)->ArgName("quads")->Unit(benchmark::kMillisecond);

void BM_EdgeSlideLoop(benchmark::State& state) {
  const LoopOnTorus input = loop_on_torus(state.range(0), 0.0f);
  std::size_t slid = 0;
  for (auto _ : state) {
    auto result = rulka::slide_edges(input.mesh, input.loop_edges, 0.5f, {});
    slid = result ? result->edge_ids.size() : 0;
    benchmark::DoNotOptimize(result);
  }
  state.counters["faces"] = static_cast<double>(input.mesh.faces.size());
  state.counters["slid_edges"] = static_cast<double>(slid);
}
BENCHMARK(BM_EdgeSlideLoop)->Arg(20'000)->Arg(100'000)->ArgName("quads")->Unit(benchmark::kMillisecond);

}  // namespace
