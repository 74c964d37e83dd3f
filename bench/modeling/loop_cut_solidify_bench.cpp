// Loop cut, solidify and connect on large meshes: a ring cut around the
// side of cylinders of 64 to 4,096 segments (one and two cuts), and solidify
// of closed quad tori of 10k and 200k faces, whole and half selected (its
// preview runs every frame while the tool is open).
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/connect_vertices.hpp"
#include "rulka/core/modeling/loop_cut.hpp"
#include "rulka/core/modeling/solidify.hpp"

namespace {

// A cylinder of `segments` columns and four rows of side quads with polygon
// caps; ring r (0..4) of vertices sits at height r, vertex (r, i) at
// vertices[r * segments + i].
rulka::Mesh stacked_cylinder(std::int64_t segments) {
  rulka::ScopedSeededIds ids(51);
  const auto n = static_cast<std::size_t>(segments);
  constexpr std::size_t kRows = 4;
  std::vector<rulka::Vertex> vertices;
  vertices.reserve((kRows + 1) * n);
  for (std::size_t r = 0; r <= kRows; ++r) {
    for (std::size_t i = 0; i < n; ++i) {
      const float a = static_cast<float>(i) / static_cast<float>(n) * 6.2831855f;
      vertices.push_back({rulka::new_uuid(), {std::cos(a), static_cast<float>(r), -std::sin(a)}});
    }
  }
  const auto at = [&](std::size_t r, std::size_t i) { return vertices[r * n + i % n].id; };
  std::vector<rulka::Face> faces;
  faces.reserve(kRows * n + 2);
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t i = 0; i < n; ++i)
      faces.push_back(rulka::new_face({at(r, i), at(r, i + 1), at(r + 1, i + 1), at(r + 1, i)}));
  }
  std::vector<rulka::Uuid> bottom, top;
  for (std::size_t i = 0; i < n; ++i) {
    bottom.push_back(at(0, n - 1 - i));
    top.push_back(at(kRows, i));
  }
  faces.push_back(rulka::new_face(bottom));
  faces.push_back(rulka::new_face(top));
  return rulka::rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

void BM_LoopCutCylinderRing(benchmark::State& state) {
  const rulka::Mesh mesh = stacked_cylinder(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(0));
  // A vertical edge of the second row: its ring runs all the way round.
  rulka::IdSet seed;
  for (const rulka::Edge& edge : mesh.edges) {
    if (make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) ==
        make_edge_key(mesh.vertices[n].id, mesh.vertices[2 * n].id)) {
      seed.insert(edge.id);
    }
  }
  const bool mirror = state.range(1) != 0;
  std::size_t made = 0;
  for (auto _ : state) {
    auto cut = rulka::loop_cut(mesh, seed, 0.3f, mirror);
    made = cut ? cut->element_ids.size() : 0;
    benchmark::DoNotOptimize(cut);
  }
  state.counters["faces_in"] = static_cast<double>(mesh.faces.size());
  state.counters["faces_made"] = static_cast<double>(made);
}
BENCHMARK(BM_LoopCutCylinderRing)
    ->ArgsProduct({{64, 256, 1024, 4096}, {0, 1}})
    ->ArgNames({"segments", "mirror"})
    ->Unit(benchmark::kMicrosecond);

rulka::Mesh torus_of(std::int64_t faces) {
  rulka::ScopedSeededIds ids(52);
  const auto rows = static_cast<std::size_t>(std::sqrt(static_cast<double>(faces) / 2.0));
  return rulka::bench::quad_torus(rows, static_cast<std::size_t>(faces) / rows, 0.0f, 0);
}

void BM_SolidifyWholeTorus(benchmark::State& state) {
  const rulka::Mesh mesh = torus_of(state.range(0));
  std::size_t faces = 0;
  for (auto _ : state) {
    auto thick = rulka::solidify_entire_mesh(mesh, 0.05f);
    faces = thick ? thick->mesh.faces.size() : 0;
    benchmark::DoNotOptimize(thick);
  }
  state.counters["faces_in"] = static_cast<double>(mesh.faces.size());
  state.counters["faces_out"] = static_cast<double>(faces);
}
BENCHMARK(BM_SolidifyWholeTorus)->Arg(10'000)->Arg(200'000)->ArgName("faces")->Unit(benchmark::kMillisecond);

// Face mode on every other row of the torus: sources removed, one rim per
// border side.
void BM_SolidifyHalfTorus(benchmark::State& state) {
  const rulka::Mesh mesh = torus_of(state.range(0));
  rulka::IdSet selected;
  for (std::size_t f = 0; f < mesh.faces.size(); f += 2) selected.insert(mesh.faces[f].id);
  std::size_t faces = 0;
  for (auto _ : state) {
    auto thick = rulka::solidify_faces(mesh, selected, 0.05f, false);
    faces = thick ? thick->mesh.faces.size() : 0;
    benchmark::DoNotOptimize(thick);
  }
  state.counters["faces_in"] = static_cast<double>(mesh.faces.size());
  state.counters["faces_out"] = static_cast<double>(faces);
}
BENCHMARK(BM_SolidifyHalfTorus)->Arg(10'000)->Arg(200'000)->ArgName("faces")->Unit(benchmark::kMillisecond);

// Connect across a flat grid: the diagonal cuts one quad per column.
void BM_ConnectAcrossGrid(benchmark::State& state) {
  rulka::ScopedSeededIds ids(53);
  const auto side = static_cast<std::size_t>(state.range(0));
  std::vector<rulka::Vertex> vertices;
  for (std::size_t j = 0; j <= side; ++j) {
    for (std::size_t i = 0; i <= side; ++i) {
      vertices.push_back({rulka::new_uuid(), {static_cast<float>(i), static_cast<float>(j) * 0.5f, 0}});
    }
  }
  std::vector<rulka::Face> faces;
  const auto at = [&](std::size_t i, std::size_t j) { return vertices[j * (side + 1) + i].id; };
  for (std::size_t j = 0; j < side; ++j) {
    for (std::size_t i = 0; i < side; ++i)
      faces.push_back(rulka::new_face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}));
  }
  const rulka::IdSet ends{at(0, 0), at(side, side)};
  const rulka::Mesh mesh = rulka::rebuild_mesh_edges(std::move(vertices), std::move(faces));
  std::size_t edges = 0;
  for (auto _ : state) {
    auto joined = rulka::connect_vertices(mesh, ends, 1e-4f);
    edges = joined ? joined->element_ids.size() : 0;
    benchmark::DoNotOptimize(joined);
  }
  state.counters["faces_in"] = static_cast<double>(mesh.faces.size());
  state.counters["chain_edges"] = static_cast<double>(edges);
}
BENCHMARK(BM_ConnectAcrossGrid)->Arg(16)->Arg(64)->ArgName("side")->Unit(benchmark::kMillisecond);

}  // namespace
