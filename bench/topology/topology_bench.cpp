// Connectivity, edge loops and triangulation on quad meshes of 10k, 100k and
// 400k faces: each should grow about linearly with the face count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "peak_memory.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/topology/edge_loops.hpp"
#include "rulka/core/topology/loop_chaining.hpp"
#include "rulka/core/topology/mesh_adjacency.hpp"
#include "rulka/core/topology/regions.hpp"
#include "rulka/core/topology/triangulation.hpp"

namespace {

// A tube of about `faces` quads, as many around as up: ring r at y = r.
// Without `tube`, a flat grid instead (one plane holds every edge, the
// hardest case for the planar loop search).
rulka::Mesh quad_surface(std::int64_t faces, bool tube) {
  rulka::ScopedSeededIds ids(11);
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(faces)));
  const std::size_t around = tube ? side : side + 1;
  rulka::Mesh mesh;
  mesh.id = rulka::new_uuid();
  for (std::size_t r = 0; r <= side; ++r) {
    for (std::size_t s = 0; s < around; ++s) {
      const float a = 6.2831853f * static_cast<float>(s) / static_cast<float>(around);
      const rulka::Vector3 p = tube ? rulka::Vector3{std::cos(a), static_cast<float>(r), -std::sin(a)}
                                    : rulka::Vector3{static_cast<float>(s), static_cast<float>(r), 0};
      mesh.vertices.push_back({rulka::new_uuid(), p});
    }
  }
  const auto at = [&](std::size_t s, std::size_t r) { return mesh.vertices[r * around + s % around].id; };
  const std::size_t columns = tube ? around : around - 1;
  for (std::size_t r = 0; r < side; ++r) {
    for (std::size_t s = 0; s < columns; ++s) {
      mesh.faces.push_back(rulka::new_face({at(s, r), at(s + 1, r), at(s + 1, r + 1), at(s, r + 1)}));
    }
  }
  rulka::sync_mesh_edges(mesh);
  return mesh;
}

void count_faces(benchmark::State& state, const rulka::Mesh& mesh) {
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.faces.size()));
}

// One region holding every face.
void BM_GroupFacesIntoRegions(benchmark::State& state) {
  const rulka::Mesh mesh = quad_surface(state.range(0), false);
  for (auto _ : state) benchmark::DoNotOptimize(rulka::group_faces_into_regions(mesh.faces));
  count_faces(state, mesh);
}

// A checkerboard: every face its own region, corners shared.
void BM_GroupFacesIntoRegionsCheckerboard(benchmark::State& state) {
  const rulka::Mesh mesh = quad_surface(state.range(0), false);
  const std::size_t side = static_cast<std::size_t>(std::sqrt(static_cast<double>(mesh.faces.size())));
  std::vector<rulka::Face> picked;
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    if (((i % side) + (i / side)) % 2 == 0) picked.push_back(mesh.faces[i]);
  }
  for (auto _ : state) benchmark::DoNotOptimize(rulka::group_faces_into_regions(picked));
  count_faces(state, mesh);
}

void BM_BuildMeshAdjacency(benchmark::State& state) {
  const rulka::Mesh mesh = quad_surface(state.range(0), true);
  for (auto _ : state) benchmark::DoNotOptimize(rulka::build_mesh_adjacency(mesh));
  count_faces(state, mesh);
}

// Select Loop on one ring edge of a tube: found through its plane.
void BM_FindEdgeLoopTubeRing(benchmark::State& state) {
  const rulka::Mesh mesh = quad_surface(state.range(0), true);
  const std::size_t side = static_cast<std::size_t>(std::sqrt(static_cast<double>(mesh.faces.size())));
  const rulka::Uuid a = mesh.vertices[(side / 2) * side].id, b = mesh.vertices[(side / 2) * side + 1].id;
  rulka::IdSet selected;
  for (const rulka::Edge& edge : mesh.edges) {
    if (rulka::make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) == rulka::make_edge_key(a, b)) {
      selected.insert(edge.id);
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(rulka::find_edge_loop(mesh, selected));
  count_faces(state, mesh);
}

// Select Loop on a flat grid: the plane holds every edge, the walk decides.
void BM_FindEdgeLoopFlatGrid(benchmark::State& state) {
  const rulka::Mesh mesh = quad_surface(state.range(0), false);
  const rulka::IdSet selected{mesh.edges[mesh.edges.size() / 2].id};
  for (auto _ : state) benchmark::DoNotOptimize(rulka::find_edge_loop(mesh, selected));
  count_faces(state, mesh);
}

// Vertex-mode loop with a whole ring of a tube selected: many seeds sharing
// one plane.
void BM_CollectVertexEdgeLoopWholeRing(benchmark::State& state) {
  const rulka::Mesh mesh = quad_surface(state.range(0), true);
  const std::size_t side = static_cast<std::size_t>(std::sqrt(static_cast<double>(mesh.faces.size())));
  rulka::IdSet ring;
  for (std::size_t s = 0; s < side; ++s) ring.insert(mesh.vertices[(side / 2) * side + s].id);
  for (auto _ : state) benchmark::DoNotOptimize(rulka::collect_vertex_edge_loop(mesh, ring));
  count_faces(state, mesh);
}

void BM_TriangulateAllFaces(benchmark::State& state) {
  const rulka::Mesh mesh = quad_surface(state.range(0), true);
  rulka::IdSet all;
  for (const rulka::Face& face : mesh.faces) all.insert(face.id);
  for (auto _ : state) benchmark::DoNotOptimize(rulka::triangulate_faces(mesh, all));
  count_faces(state, mesh);
  state.counters["peak_MB"] =
      rulka::bench::peak_megabytes([&] { benchmark::DoNotOptimize(rulka::triangulate_faces(mesh, all)); });
}

// The boundary of a long strip, chained into one loop (pairs shuffled by a
// fixed stride so the chain jumps through the list).
void BM_ChainEdgePairsIntoLoop(benchmark::State& state) {
  rulka::ScopedSeededIds ids(5);
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<rulka::Uuid> loop(n);
  for (auto& id : loop) id = rulka::new_uuid();
  std::vector<std::pair<rulka::Uuid, rulka::Uuid>> pairs;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i * 7919) % n;
    pairs.emplace_back(loop[j], loop[(j + 1) % n]);
  }
  for (auto _ : state) benchmark::DoNotOptimize(rulka::chain_edge_pairs_into_loop(pairs));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_GroupFacesIntoRegions)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupFacesIntoRegionsCheckerboard)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMeshAdjacency)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindEdgeLoopTubeRing)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindEdgeLoopFlatGrid)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectVertexEdgeLoopWholeRing)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateAllFaces)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainEdgePairsIntoLoop)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
