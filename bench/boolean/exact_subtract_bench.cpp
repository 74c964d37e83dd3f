// The subtraction of cuts the ring method refuses, which the exact path
// completes: a quad sphere of about 10k and 100k faces minus a 64-segment
// cylinder through it, and a cylinder through the unit cube divided 32 per
// side. Each runs subtract_mesh as the command does (the ring method's
// refusal included) and the exact path alone.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

#include "bench_meshes.hpp"

namespace {

using rulka::Mesh;
using rulka::Uuid;
using rulka::Vector3;

// The six sides of a cube cut into n x n cells, built by `place` from grid
// points (0..n per axis), wound outward.
template <class Place>
Mesh cube_grid(int n, Place place) {
  rulka::ScopedSeededIds ids(51);
  std::vector<rulka::Vertex> vertices;
  std::map<std::array<int, 3>, Uuid> index;
  const auto at = [&](std::array<int, 3> g) {
    const auto [it, inserted] = index.try_emplace(g, Uuid{});
    if (inserted) {
      it->second = rulka::new_uuid();
      vertices.push_back({it->second, place(g)});
    }
    return it->second;
  };
  const std::array<int, 3> sides[6][3] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                                          {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                                          {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::vector<rulka::Face> faces;
  for (const auto& side : sides) {
    const auto corner = [&](int i, int j) {
      std::array<int, 3> g{};
      for (int a = 0; a < 3; ++a) g[a] = side[0][a] * n + side[1][a] * i + side[2][a] * j;
      return at(g);
    };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        faces.push_back(rulka::new_face({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)}));
      }
    }
  }
  return rulka::rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

// A unit sphere about (0.5, 0.5, 0.5) of 6 n^2 quads.
Mesh quad_sphere(int n) {
  return cube_grid(n, [n](std::array<int, 3> g) {
    const double x = 2.0 * g[0] / n - 1, y = 2.0 * g[1] / n - 1, z = 2.0 * g[2] / n - 1;
    const double l = std::sqrt(x * x + y * y + z * z);
    return Vector3{static_cast<float>(0.5 + x / l), static_cast<float>(0.5 + y / l), static_cast<float>(0.5 + z / l)};
  });
}

// The unit cube of 6 k^2 quads.
Mesh divided_box(int k) {
  return cube_grid(k, [k](std::array<int, 3> g) {
    const float s = 1.0f / static_cast<float>(k);
    return Vector3{static_cast<float>(g[0]) * s, static_cast<float>(g[1]) * s, static_cast<float>(g[2]) * s};
  });
}

// A 64-segment prism around the z axis through (cx, cy), z from -1 to 2.
Mesh cylinder64(float radius, float cx, float cy) {
  rulka::ScopedSeededIds ids(52);
  const std::size_t segments = 64;
  std::vector<rulka::Vertex> v;
  for (const float z : {-1.0f, 2.0f}) {
    for (std::size_t i = 0; i < segments; ++i) {
      const float a = (static_cast<float>(i) + 0.5f) / static_cast<float>(segments) * 6.2831855f;
      v.push_back({rulka::new_uuid(), {cx + radius * std::cos(a), cy + radius * std::sin(a), z}});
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

template <class Subtract>
void run(benchmark::State& state, const Mesh& target, const Mesh& cutter, Subtract subtract) {
  rulka::ScopedSeededIds ids(53);
  for (auto _ : state) {
    const rulka::SubtractionResult result = subtract(target, cutter);
    if (!result.changed) state.SkipWithError("the subtraction was refused");
    benchmark::DoNotOptimize(result.mesh.faces.data());
  }
  state.counters["faces"] = static_cast<double>(target.faces.size());
}

// 6 n^2 faces: n = 41 gives 10,086 and n = 129 gives 99,846.
void BM_SphereMinusCylinder64(benchmark::State& state) {
  run(state, quad_sphere(static_cast<int>(state.range(0))), cylinder64(0.4f, 0.6f, 0.45f), rulka::subtract_mesh);
}

void BM_SphereMinusCylinder64ExactOnly(benchmark::State& state) {
  run(state, quad_sphere(static_cast<int>(state.range(0))), cylinder64(0.4f, 0.6f, 0.45f), rulka::exact_subtract_mesh);
}

void BM_DividedBoxMinusCylinder64(benchmark::State& state) {
  run(state, divided_box(static_cast<int>(state.range(0))), cylinder64(0.3f, 0.5f, 0.5f), rulka::subtract_mesh);
}

// A box cutter through the middle cell of a divided box: the ring method's
// cut, which the exact path must not slow down (its early refusal test runs
// first).
void BM_DividedBoxMinusBoxCutter(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  run(state, rulka::bench::grid_box(k), rulka::bench::box_cutter(0.25f / static_cast<float>(k), 0.5f),
      rulka::subtract_mesh);
}

}  // namespace

BENCHMARK(BM_DividedBoxMinusBoxCutter)->Arg(13)->Arg(41)->Arg(129)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereMinusCylinder64)->Arg(41)->Arg(129)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereMinusCylinder64ExactOnly)->Arg(41)->Arg(129)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DividedBoxMinusCylinder64)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
