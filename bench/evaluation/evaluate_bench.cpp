// The evaluated mesh (hidden faces and subdivision preview) at levels 1, 2
// and 3 on closed quad meshes of 1k, 10k and 50k faces. Counters: output
// faces, fresh ids handed out per second, and the peak of heap bytes live
// during the program's first call above what was live before it. Times include freeing the
// result, as a caller replacing its previous evaluated mesh does.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include "bench_meshes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>

#include "rulka/base/id_source.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/evaluation/flat_mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace {

// Heap accounting for the calling thread while `tracking` is set; the rest of
// the benchmark program only pays one flag test per allocation.
struct HeapCounter {
  bool tracking = false;
  std::int64_t live = 0;
  std::int64_t peak = 0;
};
thread_local HeapCounter heap;

void start_heap_count() {
  heap.live = 0;
  heap.peak = 0;
  heap.tracking = true;
}

std::int64_t stop_heap_count() {
  heap.tracking = false;
  return heap.peak;
}

}  // namespace

// Every plain form is replaced, so allocations and releases always pair up
// as malloc and free (sanitizer builds check that they match).
namespace {

void* counted_malloc(std::size_t size) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p && heap.tracking) {
    heap.live += static_cast<std::int64_t>(malloc_usable_size(p));
    heap.peak = std::max(heap.peak, heap.live);
  }
  return p;
}

void counted_free(void* p) noexcept {
  if (p && heap.tracking) heap.live -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}

void* counted_new(std::size_t size) {
  void* p = counted_malloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }

namespace {

// Peak heap bytes of one call, per (quads, level), counted once per program:
// the count costs a size look-up per allocation, which later repetitions
// should not pay.
std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> evaluate_peaks;

void BM_EvaluateMesh(benchmark::State& state) {
  const rulka::Mesh mesh = rulka::bench::quad_torus_of_about(state.range(0));
  const auto level = static_cast<std::uint8_t>(state.range(1));
  const rulka::IdSet hidden;
  std::size_t faces = 0, fresh_ids = 0;
  std::int64_t& peak = evaluate_peaks.try_emplace({state.range(0), state.range(1)}, -1).first->second;
  for (auto _ : state) {
    // The program's first call counts the heap it uses.
    if (peak < 0) start_heap_count();
    {
      rulka::Mesh out = rulka::evaluate_mesh(mesh, level, hidden);
      faces = out.faces.size();
      fresh_ids = 1 + out.faces.size() + out.edges.size() + out.vertices.size() - mesh.vertices.size();
      benchmark::DoNotOptimize(out);
    }
    if (peak < 0) peak = stop_heap_count();
  }
  state.counters["faces_in"] = static_cast<double>(mesh.faces.size());
  state.counters["faces_out"] = static_cast<double>(faces);
  state.counters["ids_per_s"] =
      benchmark::Counter(static_cast<double>(fresh_ids), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EvaluateMesh)
    ->ArgsProduct({{1000, 10000, 50000}, {1, 2, 3}})
    ->ArgNames({"quads", "level"})
    ->Unit(benchmark::kMillisecond);

// Hiding one face costs a copy of the stored mesh and an edge regeneration
// before the same subdivision.
void BM_EvaluateMeshWithHiddenFace(benchmark::State& state) {
  const rulka::Mesh mesh = rulka::bench::quad_torus_of_about(state.range(0));
  const rulka::IdSet hidden{mesh.faces.front().id};
  for (auto _ : state) benchmark::DoNotOptimize(rulka::evaluate_mesh(mesh, 2, hidden));
}
BENCHMARK(BM_EvaluateMeshWithHiddenFace)->Arg(10000)->ArgName("quads")->Unit(benchmark::kMillisecond);

// The flat form (what drawing, picking and export read) of level 2 on 10k
// quads and level 3 on 100k quads: straight from the subdivision's index
// arrays, and through evaluate_mesh's records and then flattened.
void BM_EvaluateFlatMesh(benchmark::State& state) {
  const rulka::Mesh mesh = rulka::bench::quad_torus_of_about(state.range(0));
  const auto level = static_cast<std::uint8_t>(state.range(1));
  const rulka::IdSet hidden;
  std::size_t triangles = 0;
  for (auto _ : state) {
    rulka::FlatMesh flat = rulka::evaluate_flat_mesh(mesh, level, hidden);
    triangles = flat.triangle_count();
    benchmark::DoNotOptimize(flat);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_EvaluateFlatMesh)
    ->Args({10000, 2})
    ->Args({100000, 3})
    ->ArgNames({"quads", "level"})
    ->Unit(benchmark::kMillisecond);

void BM_EvaluateMeshThenFlatten(benchmark::State& state) {
  const rulka::Mesh mesh = rulka::bench::quad_torus_of_about(state.range(0));
  const auto level = static_cast<std::uint8_t>(state.range(1));
  const rulka::IdSet hidden;
  for (auto _ : state) {
    rulka::FlatMesh flat = rulka::flatten_mesh(rulka::evaluate_mesh(mesh, level, hidden));
    benchmark::DoNotOptimize(flat);
  }
}
BENCHMARK(BM_EvaluateMeshThenFlatten)
    ->Args({10000, 2})
    ->Args({100000, 3})
    ->ArgNames({"quads", "level"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
