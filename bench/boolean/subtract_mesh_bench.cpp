// Mesh subtraction of a box cutter and of a 64-segment cylinder through box
// targets of about 1k, 10k and 100k faces (each side a grid of quads; the box
// cutter passes through the middle cell of the top and bottom, which the
// ring method cuts; the cylinder crosses many cells, which the ring method
// refuses at once and the exact path cuts, corefining only the faces around
// the cylinder), and the closing-face search on rings of 24, 48 and 96
// corners. blender_subtract.py times Blender's boolean modifier on the same
// inputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/closing_face_search.hpp"

#include "bench_meshes.hpp"

namespace {

using rulka::bench::box_cutter;
using rulka::bench::grid_box;

using rulka::Mesh;
using rulka::Uuid;
using rulka::Vector3;

Mesh cylinder_cutter(std::size_t segments, float radius) {
  rulka::ScopedSeededIds ids(33);
  std::vector<rulka::Vertex> v;
  for (const float z : {-0.5f, 1.5f}) {
    for (std::size_t i = 0; i < segments; ++i) {
      const float a = static_cast<float>(i) / static_cast<float>(segments) * 6.2831855f;
      v.push_back({rulka::new_uuid(), {0.5f + radius * std::cos(a), 0.5f + radius * std::sin(a), z}});
    }
  }
  std::vector<rulka::Face> faces;
  std::vector<Uuid> bottom, top;
  for (std::size_t i = 0; i < segments; ++i) {
    bottom.push_back(v[segments - 1 - i].id);
    top.push_back(v[segments + i].id);
    const std::size_t j = (i + 1) % segments;
    faces.push_back(rulka::new_face({v[i].id, v[j].id, v[segments + j].id, v[segments + i].id}));
  }
  faces.push_back(rulka::new_face(bottom));
  faces.push_back(rulka::new_face(top));
  return rulka::rebuild_mesh_edges(std::move(v), std::move(faces));
}

// An odd grid size giving about `faces` faces, so a middle cell exists.
std::size_t grid_for(std::int64_t faces) {
  auto k = static_cast<std::size_t>(std::sqrt(static_cast<double>(faces) / 6.0));
  return k % 2 == 1 ? k : k + 1;
}

void BM_SubtractBoxCutter(benchmark::State& state) {
  const std::size_t k = grid_for(state.range(0));
  const Mesh target = grid_box(k);
  const Mesh cutter = box_cutter(0.25f / static_cast<float>(k), 0.5f);
  rulka::ScopedSeededIds ids(34);
  for (auto _ : state) {
    const auto result = rulka::subtract_mesh(target, cutter);
    if (!result.changed) state.SkipWithError("the box cutter was refused");
    benchmark::DoNotOptimize(result.mesh.faces.data());
  }
  state.counters["faces"] = static_cast<double>(target.faces.size());
}

void BM_SubtractCylinder64(benchmark::State& state) {
  const Mesh target = grid_box(grid_for(state.range(0)));
  const Mesh cutter = cylinder_cutter(64, 0.3f);
  rulka::ScopedSeededIds ids(35);
  for (auto _ : state) {
    const auto result = rulka::subtract_mesh(target, cutter);
    benchmark::DoNotOptimize(result.mesh.faces.data());
  }
  state.counters["faces"] = static_cast<double>(target.faces.size());
}

rulka::Face face_of(std::vector<Uuid> ids) {
  rulka::Face face;
  face.vertex_ids = std::move(ids);
  return face;
}

// Slots as the loop pairing builds them for a ring A of n corners around a
// ring B of 1.5 n: per side of A the face through B's chain read backwards
// (closing) and forwards, the closing one second on every other side.
void BM_ClosingFaceSearch(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  rulka::ScopedSeededIds ids(36);
  std::vector<Uuid> a(n), b(n + n / 2);
  for (auto& id : a) id = rulka::new_uuid();
  for (auto& id : b) id = rulka::new_uuid();
  std::vector<std::vector<rulka::Face>> slots(n);
  rulka::EdgeKeySet boundary;
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t first = s * 3 / 2, last = (s + 1) * 3 / 2;
    std::vector<Uuid> forward;
    for (std::size_t j = first; j <= last; ++j) forward.push_back(b[j % b.size()]);
    std::vector<Uuid> closing{a[s], a[(s + 1) % n]}, open{a[s], a[(s + 1) % n]};
    closing.insert(closing.end(), forward.rbegin(), forward.rend());
    open.insert(open.end(), forward.begin(), forward.end());
    slots[s] = s % 2 == 0 ? std::vector{face_of(closing), face_of(open)} : std::vector{face_of(open), face_of(closing)};
    boundary.insert(rulka::make_edge_key(a[s], a[(s + 1) % n]));
  }
  const rulka::Face fixed = face_of(b);
  for (auto _ : state) {
    const auto choice = rulka::search_closing_face_combination(slots, fixed, boundary);
    if (choice.score != 0) state.SkipWithError("no closing combination found");
    benchmark::DoNotOptimize(choice.faces.data());
  }
}

}  // namespace

BENCHMARK(BM_SubtractBoxCutter)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubtractCylinder64)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosingFaceSearch)->Arg(24)->Arg(48)->Arg(96)->Arg(500)->Unit(benchmark::kMicrosecond);
