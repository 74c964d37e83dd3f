// Two crossing tori (major radius 1, minor 0.35, around the y axis; the
// cutter turned 30 degrees about x and moved by (0.5, 0.2, 0.1)) at 100 x 50,
// 316 x 158 and 447 x 224 quads each (5,000, 49,928 and 100,128 faces): the
// surfaces cross along long closed curves through thousands of faces, the
// cut the ring method cannot make. Each size runs subtract_mesh as the
// command does (the ring method's refusal included) and the exact path alone.
//   blender -b -t 1 --factory-startup --python bench/boolean/blender_subtract.py -- 5 tori
// times Blender's boolean modifier on the same two tori.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace {

using rulka::Mesh;
using rulka::Vector3;

// `around` x `tube` quads, wound outward, each point turned by `turn`
// radians about x and then moved by `shift`.
Mesh torus(std::size_t around, std::size_t tube, float turn, Vector3 shift) {
  std::vector<rulka::Vertex> vertices;
  vertices.reserve(around * tube);
  const double c = std::cos(double{turn}), s = std::sin(double{turn});
  for (std::size_t i = 0; i < around; ++i) {
    const double a = 2 * 3.14159265358979 * static_cast<double>(i) / static_cast<double>(around);
    for (std::size_t j = 0; j < tube; ++j) {
      const double b = 2 * 3.14159265358979 * static_cast<double>(j) / static_cast<double>(tube);
      const double l = 1.0 + 0.35 * std::cos(b);
      const double x = l * std::cos(a), y = 0.35 * std::sin(b), z = l * std::sin(a);
      vertices.push_back({rulka::new_uuid(),
                          {static_cast<float>(x + shift.x), static_cast<float>(y * c - z * s + shift.y),
                           static_cast<float>(y * s + z * c + shift.z)}});
    }
  }
  std::vector<rulka::Face> faces;
  faces.reserve(around * tube);
  const auto at = [&](std::size_t i, std::size_t j) { return vertices[(i % around) * tube + j % tube].id; };
  for (std::size_t i = 0; i < around; ++i) {
    for (std::size_t j = 0; j < tube; ++j) {
      faces.push_back(rulka::new_face({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}));
    }
  }
  return rulka::rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

template <class Subtract>
void run_tori(benchmark::State& state, Subtract subtract) {
  const auto around = static_cast<std::size_t>(state.range(0));
  const auto tube = static_cast<std::size_t>(state.range(1));
  rulka::ScopedSeededIds ids(71);
  const Mesh target = torus(around, tube, 0, {});
  const Mesh cutter = torus(around, tube, 0.52359878f, {0.5f, 0.2f, 0.1f});
  for (auto _ : state) {
    const rulka::SubtractionResult result = subtract(target, cutter);
    if (!result.changed) {
      state.SkipWithError("the subtraction was refused");
      break;
    }
    benchmark::DoNotOptimize(result.mesh.faces.data());
  }
  state.counters["faces"] = static_cast<double>(target.faces.size());
}

void BM_CrossingTori(benchmark::State& state) { run_tori(state, rulka::subtract_mesh); }
void BM_CrossingToriExactOnly(benchmark::State& state) { run_tori(state, rulka::exact_subtract_mesh); }

}  // namespace

BENCHMARK(BM_CrossingTori)->Args({100, 50})->Args({316, 158})->Args({447, 224})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossingToriExactOnly)->Args({100, 50})->Args({316, 158})->Args({447, 224})->Unit(benchmark::kMillisecond);
