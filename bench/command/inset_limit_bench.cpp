// The Inset tool's amount limit, which a frame asks for several times
// (panel, preview, status text, handles): 100k selected faces of one quad
// torus, computed afresh and answered from the memo (1000 faces for the
// smoke run).
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"

#include <cstdint>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace {

rulka::Document inset_document(std::int64_t faces) {
  rulka::ScopedSeededIds ids(38);
  rulka::ProjectModel model = rulka::new_document();
  model.objects.clear();
  rulka::SceneObject torus = rulka::new_scene_object("Torus");
  torus.mesh = rulka::bench::quad_torus(static_cast<std::size_t>(faces / 400), 400, 0.0f, 0);
  model.objects.push_back(std::move(torus));
  rulka::Document document = rulka::create_editor(std::move(model));
  document.selection.mode = rulka::SelectionMode::face;
  const rulka::SceneObject& object = document.model.objects[0];
  document.selection.object_ids = {object.id};
  for (const auto& face : object.mesh.faces) document.selection.face_ids.insert(face.id);
  return document;
}

void BM_MaxInsetAmount(benchmark::State& state) {
  const rulka::Document document = inset_document(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(rulka::max_inset_amount(document, state.range(1) != 0));
}
BENCHMARK(BM_MaxInsetAmount)->Args({1000, 0})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

// Four asks of one frame through the memo, the selection unchanged.
void BM_MaxInsetAmountMemo(benchmark::State& state) {
  const rulka::Document document = inset_document(state.range(0));
  rulka::InsetLimitMemo memo;
  benchmark::DoNotOptimize(rulka::max_inset_amount(memo, document, false));
  for (auto _ : state) {
    for (int ask = 0; ask < 4; ++ask) benchmark::DoNotOptimize(rulka::max_inset_amount(memo, document, false));
  }
}
BENCHMARK(BM_MaxInsetAmountMemo)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
