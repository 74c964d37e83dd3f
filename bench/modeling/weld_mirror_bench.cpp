// Repair and symmetry edits on large meshes: weld and cleanup of a quad
// sheet whose every vertex has a near twin (half the vertices duplicates),
// and mirror and symmetrize of a closed quad torus, with and without creases.
// Sizes step by ten (weld) or two (symmetry) so growth shows.
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"
#include "peak_memory.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/cleanup.hpp"
#include "rulka/core/modeling/mirror.hpp"
#include "rulka/core/modeling/symmetrize.hpp"
#include "rulka/core/modeling/weld.hpp"

namespace {

constexpr float kTolerance = 1e-4f;

// A wavy sheet of side x side quads with two copies of every grid vertex,
// the second 3e-5 away; the quads take their corners from the two copies in
// a checkerboard, so every vertex is welded and every face rewritten.
rulka::Mesh doubled_sheet(std::int64_t vertices) {
  rulka::ScopedSeededIds ids(21);
  const auto points = static_cast<std::size_t>(std::sqrt(static_cast<double>(vertices) / 2.0));
  std::vector<rulka::Vertex> list;
  list.reserve(points * points * 2);
  for (std::size_t copy = 0; copy < 2; ++copy) {
    for (std::size_t j = 0; j < points; ++j) {
      for (std::size_t i = 0; i < points; ++i) {
        const float x = static_cast<float>(i) * 0.01f;
        const float y = static_cast<float>(j) * 0.01f;
        const float nudge = copy == 0 ? 0.0f : 3e-5f;
        list.push_back({rulka::new_uuid(), {x + nudge, y, 0.05f * std::sin(x * 3.0f) * std::cos(y * 2.0f)}});
      }
    }
  }
  std::vector<rulka::Face> faces;
  const auto at = [&](std::size_t i, std::size_t j, std::size_t copy) {
    return list[copy * points * points + j * points + i].id;
  };
  for (std::size_t j = 0; j + 1 < points; ++j) {
    for (std::size_t i = 0; i + 1 < points; ++i) {
      const std::size_t copy = (i + j) % 2;
      faces.push_back(
          rulka::new_face({at(i, j, copy), at(i + 1, j, copy), at(i + 1, j + 1, copy), at(i, j + 1, copy)}));
    }
  }
  return rulka::rebuild_mesh_edges(std::move(list), std::move(faces));
}

// A closed torus of about `quads` quads around the y axis, shifted along x
// so the plane x = 0 cuts it off centre; every `crease_every`-th edge creased.
rulka::Mesh shifted_torus(std::int64_t quads, std::size_t crease_every) {
  rulka::ScopedSeededIds ids(22);
  const auto rows = static_cast<std::size_t>(std::sqrt(static_cast<double>(quads) / 2.0));
  return rulka::bench::quad_torus(rows, static_cast<std::size_t>(quads) / rows, 0.2f, crease_every);
}

void BM_Weld(benchmark::State& state) {
  const rulka::Mesh mesh = doubled_sheet(state.range(0));
  std::size_t survivors = 0;
  for (auto _ : state) {
    auto welded = rulka::weld_coincident_vertices(mesh, {}, kTolerance);
    survivors = welded ? welded->mesh.vertices.size() : 0;
    benchmark::DoNotOptimize(welded);
  }
  state.counters["vertices_in"] = static_cast<double>(mesh.vertices.size());
  state.counters["vertices_out"] = static_cast<double>(survivors);
  state.counters["vertices_per_s"] =
      benchmark::Counter(static_cast<double>(mesh.vertices.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Weld)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->ArgName("vertices")->Unit(benchmark::kMillisecond);

void BM_Cleanup(benchmark::State& state) {
  const rulka::Mesh mesh = doubled_sheet(state.range(0));
  std::uint64_t removed = 0;
  for (auto _ : state) {
    auto cleaned = rulka::cleanup_mesh_geometry(mesh);
    removed = cleaned ? cleaned->removed_vertices : 0;
    benchmark::DoNotOptimize(cleaned);
  }
  state.counters["vertices_in"] = static_cast<double>(mesh.vertices.size());
  state.counters["vertices_removed"] = static_cast<double>(removed);
}
BENCHMARK(BM_Cleanup)->Arg(10'000)->Arg(100'000)->ArgName("vertices")->Unit(benchmark::kMillisecond);

void BM_Mirror(benchmark::State& state) {
  const rulka::Mesh mesh = shifted_torus(state.range(0), 0);
  std::size_t faces = 0;
  for (auto _ : state) {
    auto mirrored = rulka::mirror_mesh(mesh, 0, kTolerance);
    faces = mirrored ? mirrored->faces.size() : 0;
    benchmark::DoNotOptimize(mirrored);
  }
  state.counters["faces_in"] = static_cast<double>(mesh.faces.size());
  state.counters["faces_out"] = static_cast<double>(faces);
}
BENCHMARK(BM_Mirror)->Arg(25'000)->Arg(50'000)->Arg(100'000)->ArgName("quads")->Unit(benchmark::kMillisecond);

void BM_Symmetrize(benchmark::State& state) {
  const rulka::Mesh mesh = shifted_torus(state.range(0), static_cast<std::size_t>(state.range(1)));
  std::size_t faces = 0;
  for (auto _ : state) {
    auto symmetric = rulka::symmetrize_mesh(mesh, 0, true, kTolerance);
    faces = symmetric ? symmetric->faces.size() : 0;
    benchmark::DoNotOptimize(symmetric);
  }
  state.counters["faces_in"] = static_cast<double>(mesh.faces.size());
  state.counters["faces_out"] = static_cast<double>(faces);
  state.counters["peak_MB"] = rulka::bench::peak_megabytes(
      [&] { benchmark::DoNotOptimize(rulka::symmetrize_mesh(mesh, 0, true, kTolerance)); });
}
// A crease step of 0 creases nothing; 1 creases every edge, the worst case
// of the crease lookup.
BENCHMARK(BM_Symmetrize)
    ->ArgsProduct({{25'000, 50'000, 100'000}, {0, 1}})
    ->ArgNames({"quads", "crease_every"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
