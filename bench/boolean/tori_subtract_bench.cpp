// Two crossing tori (major radius 1, minor 0.35, around the y axis; the
// cutter turned 30 degrees about x and moved by (0.5, 0.2, 0.1)) at 100 x 50,
// 316 x 158 and 447 x 224 quads each (5,000, 49,928 and 100,128 faces): the
// surfaces cross along long closed curves through thousands of faces, the
// cut the ring method cannot make. Each size runs subtract_mesh as the
// command does (the ring method's refusal included) and the exact path alone.
//   blender -b -t 1 --factory-startup --python bench/boolean/blender_subtract.py -- 5 tori
// times Blender's boolean modifier on the same two tori. The touching and
// overlapping tori (104 x 48 and 320 x 156 quads, 4,992 and 49,920 faces)
// stack two equal tori on the y axis.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"

namespace {

using rulka::Mesh;
using rulka::Vector3;

template <class Subtract>
void run_tori(benchmark::State& state, Subtract subtract) {
  const auto around = static_cast<std::size_t>(state.range(0));
  const auto tube = static_cast<std::size_t>(state.range(1));
  rulka::ScopedSeededIds ids(71);
  const Mesh target = rulka::bench::tube_torus(around, tube, 0, {});
  const Mesh cutter = rulka::bench::tube_torus(around, tube, 0.52359878f, {0.5f, 0.2f, 0.1f});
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

// Two equal tori, the cutter moved up by `lift`: 0.7 rests it on the
// target, top ring on bottom ring (tube counts divisible by four put a ring
// of vertices there), which is refused; 0.699 sinks it in by 0.001, a thin
// ring cut. Both once took minutes in the ring method's clipping.
void run_stacked_tori(benchmark::State& state, float lift, bool cuts) {
  const auto around = static_cast<std::size_t>(state.range(0));
  const auto tube = static_cast<std::size_t>(state.range(1));
  rulka::ScopedSeededIds ids(72);
  const Mesh target = rulka::bench::tube_torus(around, tube, 0, {});
  const Mesh cutter = rulka::bench::tube_torus(around, tube, 0, {0, lift, 0});
  for (auto _ : state) {
    const rulka::SubtractionResult result = rulka::subtract_mesh(target, cutter);
    if (result.changed != cuts) {
      state.SkipWithError(cuts ? "the subtraction was refused" : "a touching cutter was taken as a cut");
      break;
    }
    benchmark::DoNotOptimize(result.mesh.faces.data());
  }
  state.counters["faces"] = static_cast<double>(target.faces.size());
}

void BM_TouchingTori(benchmark::State& state) { run_stacked_tori(state, 0.7f, false); }
void BM_OverlappingTori(benchmark::State& state) { run_stacked_tori(state, 0.699f, true); }

void BM_CrossingTori(benchmark::State& state) { run_tori(state, rulka::subtract_mesh); }
void BM_CrossingToriExactOnly(benchmark::State& state) { run_tori(state, rulka::exact_subtract_mesh); }

}  // namespace

BENCHMARK(BM_CrossingTori)->Args({100, 50})->Args({316, 158})->Args({447, 224})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossingToriExactOnly)->Args({100, 50})->Args({316, 158})->Args({447, 224})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TouchingTori)->Args({104, 48})->Args({320, 156})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlappingTori)->Args({104, 48})->Args({320, 156})->Unit(benchmark::kMillisecond);
