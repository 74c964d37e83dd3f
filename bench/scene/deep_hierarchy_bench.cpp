// A parent chain as deep as the scene is large, the shape a damaged or
// hostile file can give: each query a frame asks of the hierarchy, at
// several depths so that growth shows (each should grow linearly).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/transform_reference.hpp"
#include "rulka/core/command/transform_snapshot.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "rulka/core/scene/scene_placement.hpp"

namespace {

using namespace rulka;

// Objects 1..depth, each the parent of the next, leaf first; scene nodes one
// unit apart.
Document deep_chain(std::int64_t depth) {
  ScopedSeededIds seeded(3);
  std::vector<Uuid> ids(static_cast<std::size_t>(depth));
  for (Uuid& id : ids) id = new_uuid();
  ProjectModel model;
  for (std::size_t i = ids.size(); i-- > 0;) {
    SceneObject object;
    object.id = ids[i];
    if (i > 0) object.parent_id = ids[i - 1];
    object.transform.position = {1, 0, 0};
    object.components = SceneComponents{};
    model.objects.push_back(std::move(object));
  }
  repair_object_hierarchy(model.objects);
  return create_editor(std::move(model));
}

void BM_DeepChainVisibleObjects(benchmark::State& state) {
  const Document document = deep_chain(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(visible_objects(document.model.objects));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeepChainVisibleObjects)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_DeepChainLeafIsVisible(benchmark::State& state) {
  const Document document = deep_chain(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(is_object_visible(document.model, document.model.objects.front()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeepChainLeafIsVisible)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The scene nodes' frames, as the renderer reads them at every scene change.
void BM_DeepChainFramesOfEveryObject(benchmark::State& state) {
  const Document document = deep_chain(state.range(0));
  const auto& objects = document.model.objects;
  for (auto _ : state) {
    const ObjectIndex index = index_objects_by_id(objects);
    ScenePlacer placer(objects, index);
    for (const SceneObject& object : objects) {
      if (placer.is_drawn(object)) benchmark::DoNotOptimize(compute_object_world_transform(placer, object));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeepChainFramesOfEveryObject)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The gizmo of the whole selection, asked every frame it is shown.
void BM_DeepChainTransformSnapshot(benchmark::State& state) {
  Document document = deep_chain(state.range(0));
  for (const SceneObject& object : document.model.objects) document.selection.object_ids.insert(object.id);
  document.selection.active_object_id = document.model.objects.front().id;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_transform_reference_object(document));
    benchmark::DoNotOptimize(capture_transform_snapshot(document, TransformCenter::selection));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeepChainTransformSnapshot)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
