// World placement of every object at once, as the renderer and exporters
// need it: a chain as deep as the object count, and as many objects without
// parents. The one-pass placement is linear in both; the per-object chain
// walk it replaces ("ChainWalk") is quadratic in the depth.
#include <benchmark/benchmark.h>

#include <vector>

#include "rulka/core/scene/scene_placement.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/format/export/placement.hpp"

namespace {

using namespace rulka;

Uuid placement_bench_id(std::uint64_t n) {
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
  bytes[0] = 0xC3;
  return uuid_v4_from_bytes(bytes);
}

// `count` objects, each the child of the one before when `chained`; listed
// deepest first, so no object's parent comes before it.
std::vector<SceneObject> hierarchy(std::size_t count, bool chained) {
  std::vector<SceneObject> objects(count);
  for (std::size_t i = 0; i < count; ++i) {
    SceneObject& object = objects[count - 1 - i];
    object.id = placement_bench_id(i + 1);
    object.transform.position = {0.5f, 0.25f, 0.0f};
    object.transform.rotation = {0.0f, 0.01f, 0.0f};
    object.pivot = {0.1f, 0.0f, 0.0f};
    if (chained && i > 0) object.parent_id = placement_bench_id(i);
  }
  return objects;
}

void BM_WorldMatricesDeepChain(benchmark::State& state) {
  const auto objects = hierarchy(static_cast<std::size_t>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(world_matrices_of_objects(objects));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorldMatricesDeepChain)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_WorldMatricesFlat(benchmark::State& state) {
  const auto objects = hierarchy(static_cast<std::size_t>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(world_matrices_of_objects(objects));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorldMatricesFlat)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The walk per object, for comparison at sizes it can still do.
void BM_WorldMatricesChainWalk(benchmark::State& state) {
  const auto objects = hierarchy(static_cast<std::size_t>(state.range(0)), true);
  const ObjectIndex index = index_objects_by_id(objects);
  for (auto _ : state) {
    for (const SceneObject& object : objects) {
      if (const auto chain = resolve_parent_chain_of(index, object)) {
        benchmark::DoNotOptimize(chain_world_matrix(*chain));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorldMatricesChainWalk)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMillisecond);

// What a renderer or export pass does per object: visibility through the
// ancestors and a placement for its points, over a chain as deep as the
// object count.
void BM_ScenePlacerDeepChain(benchmark::State& state) {
  const auto objects = hierarchy(static_cast<std::size_t>(state.range(0)), true);
  const ObjectIndex index = index_objects_by_id(objects);
  for (auto _ : state) {
    ScenePlacer placer(objects, index);
    for (const SceneObject& object : objects) {
      if (!placer.is_drawn(object)) continue;
      if (const auto placement = placer.place(object)) {
        benchmark::DoNotOptimize(placement_point_to_world(*placement, object.pivot));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScenePlacerDeepChain)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The exporters' list of visible objects over the same chain.
void BM_VisibleExportObjectsDeepChain(benchmark::State& state) {
  ProjectModel model;
  model.objects = hierarchy(static_cast<std::size_t>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(format::visible_export_objects(model));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VisibleExportObjectsDeepChain)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
