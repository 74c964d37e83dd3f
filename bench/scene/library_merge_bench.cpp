// Library merge: linear in the size of the downloaded project (every lookup
// by id through a hash map), at several sizes so growth shows; and the name
// key that every merged name goes through.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/scene/library_import.hpp"
#include "rulka/core/scene/library_names.hpp"

namespace {

using namespace rulka;

// `objects` torus objects of 32 x 32 quads, chained parent to child.
ProjectModel downloaded(std::int64_t objects) {
  ProjectModel model;
  model.project_unit = ProjectUnit::millimeters;
  model.layers = default_layers();
  for (std::int64_t i = 0; i < objects; ++i) {
    SceneObject object;
    object.id = new_uuid();
    object.name = "Café " + std::to_string(i % 7);
    object.mesh = bench::quad_torus(32, 32, static_cast<float>(i), 0);
    object.uv_workspace = new_uv_workspace(object.mesh);
    if (!model.objects.empty()) object.parent_id = model.objects.back().id;
    model.objects.push_back(std::move(object));
  }
  return model;
}

void BM_MergeLibraryProject(benchmark::State& state) {
  ScopedSeededIds ids(7);
  const ProjectModel source = downloaded(state.range(0));
  Document document = create_editor(new_document());
  document.model.project_unit = ProjectUnit::meters;
  for (auto _ : state) {
    benchmark::DoNotOptimize(merge_library_project(document, source, std::nullopt, {}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 1024);  // faces
}
BENCHMARK(BM_MergeLibraryProject)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_LibraryNameKey(benchmark::State& state) {
  const std::string name = "Ångström Café Øresund 2";
  for (auto _ : state) benchmark::DoNotOptimize(library_name_key(name));
}
BENCHMARK(BM_LibraryNameKey);

}  // namespace
