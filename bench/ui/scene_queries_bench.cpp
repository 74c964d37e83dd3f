// The per-frame scene queries of the panels over 10,000 objects in parent
// chains 100 deep (every tenth object a camera, a few hidden).
#include <benchmark/benchmark.h>

#include <vector>

#include "rulka/ui/base/scene_queries.hpp"

namespace {

// Builds a scene of linked objects and times two queries on it, one gathering visible objects and
// one listing cameras. Each benchmark builds its scene before the loop, with the object count as
// its argument, so just the query is timed.
std::vector<rulka::SceneObject> chained_objects(int count, int depth) {
  std::vector<rulka::SceneObject> objects(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    rulka::SceneObject& object = objects[static_cast<std::size_t>(i)];
    // Spreading the index over three bytes keeps ids distinct up to 2^24 objects: 1000 gives 0xE8,
    // 0x03, 0x00.
    object.id.bytes[0] = static_cast<std::uint8_t>(i);
    object.id.bytes[1] = static_cast<std::uint8_t>(i >> 8);
    object.id.bytes[2] = static_cast<std::uint8_t>(i >> 16);
    object.id.bytes[6] = 0x40;
    object.name = "object";
    // Object i - 1 already has its id here. At depth 100, objects 0, 100 and 200 are roots, and
    // 199 has 99 ancestors.
    if (i % depth != 0) object.parent_id = objects[static_cast<std::size_t>(i - 1)].id;
    // Hides objects 5, 1002, 1999 and so on: one in 1,000 and 11 in 10,000.
    object.is_visible = i % 997 != 5;
    if (i % 10 == 0) {
      object.components = rulka::SceneComponents{};
      object.components->camera = rulka::SceneCamera{};
    }
  }
  return objects;
}

void BM_CollectVisibleObjects(benchmark::State& state) {
  const auto objects = chained_objects(static_cast<int>(state.range(0)), 100);
  for (auto _ : state) benchmark::DoNotOptimize(rulka::ui::collect_visible_objects(objects));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollectVisibleObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ListSceneCameras(benchmark::State& state) {
  const auto objects = chained_objects(static_cast<int>(state.range(0)), 100);
  for (auto _ : state) benchmark::DoNotOptimize(rulka::ui::list_scene_cameras(objects));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListSceneCameras)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
