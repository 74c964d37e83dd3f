// Checking the hits of a box selection over a 100k-face mesh against the
// document before they are applied: half of the faces, as a box over the
// front of a closed mesh finds. Per hit with has_element (a search of the
// mesh each) next to the batch form the selection uses.
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka::bench {
namespace {

struct HalfSelected {
  std::vector<SceneObject> objects;
  std::vector<ViewportPick> hits;
};

HalfSelected half_of_the_faces(std::size_t rows, std::size_t columns) {
  ScopedSeededIds ids(7);
  HalfSelected scene;
  scene.objects.push_back(new_scene_object("Torus"));
  scene.objects.front().mesh = quad_torus(rows, columns, 0.0f, 0);
  const SceneObject& object = scene.objects.front();
  for (std::size_t i = 0; i < object.mesh.faces.size(); i += 2) {
    scene.hits.push_back({ViewportPick::Kind::face, object.id, object.mesh.faces[i].id});
  }
  return scene;
}

void BM_RegionHitsBatch(benchmark::State& state) {
  const HalfSelected scene = half_of_the_faces(400, static_cast<std::size_t>(state.range(0)) / 400);
  for (auto _ : state) benchmark::DoNotOptimize(keep_existing_elements(scene.objects, scene.hits));
  state.counters["hits"] = static_cast<double>(scene.hits.size());
}
BENCHMARK(BM_RegionHitsBatch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Only at 10k faces: at 100k the searches take seconds.
void BM_RegionHitsOneByOne(benchmark::State& state) {
  const HalfSelected scene = half_of_the_faces(400, static_cast<std::size_t>(state.range(0)) / 400);
  for (auto _ : state) {
    std::size_t kept = 0;
    for (const ViewportPick& hit : scene.hits) kept += has_element(scene.objects, hit) ? 1 : 0;
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_RegionHitsOneByOne)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::bench
