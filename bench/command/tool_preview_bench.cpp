// Live previews of the Array and Solidify tools, which the viewport asks for
// every frame while the tool is open: a closed quad torus of 10k and 100k
// faces selected in object mode, in a document whose undo history holds 100
// entries (the preview must not pay for copying them).
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"

#include <cstdint>
#include <optional>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/tool_previews.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace {

// The torus (rows x 400 quads) selected, plus a 1k-face torus whose mesh was
// replaced 100 times, so every undo entry carries two meshes.
rulka::Document preview_document(std::int64_t faces) {
  rulka::ScopedSeededIds ids(18);
  rulka::ProjectModel model = rulka::new_document();
  model.objects.clear();
  rulka::SceneObject big = rulka::new_scene_object("Torus");
  big.mesh = rulka::bench::quad_torus(static_cast<std::size_t>(faces / 400), 400, 0.0f, 0);
  big.uv_workspace = rulka::new_uv_workspace(big.mesh);
  rulka::SceneObject small = rulka::new_scene_object("Small");
  small.mesh = rulka::bench::quad_torus(25, 40, 4.0f, 0);
  const rulka::Uuid big_id = big.id;
  const rulka::Uuid small_id = small.id;
  model.objects.push_back(std::move(big));
  model.objects.push_back(std::move(small));
  rulka::Document document = rulka::create_editor(std::move(model));
  for (int i = 0; i < 100; ++i) {
    rulka::Mesh mesh = rulka::bench::quad_torus(25, 40, 4.0f + 0.01f * static_cast<float>(i + 1), 0);
    (void)rulka::commit_standalone_edit(
        document, rulka::edit::SetObjectMeshes{{rulka::ObjectMeshEntry{std::move(mesh), small_id}}});
  }
  document.selection = rulka::new_selection();
  document.selection.object_ids.insert(big_id);
  document.selection.active_object_id = big_id;
  return document;
}

void BM_PreviewArray(benchmark::State& state) {
  const rulka::Document document = preview_document(state.range(0));
  rulka::ArrayOptions options;
  options.centre_kind = rulka::kArrayOffsetMode;
  options.vector = {3, 0, 0};
  const auto count = static_cast<std::uint32_t>(state.range(1));
  for (auto _ : state) {
    std::optional<rulka::ToolPreview> preview = rulka::preview_array(document, count, options);
    benchmark::DoNotOptimize(preview);
  }
  state.counters["undo_entries"] = static_cast<double>(document.undo_stack.size());
}
BENCHMARK(BM_PreviewArray)->Args({10'000, 2})->Args({100'000, 2})->Args({100'000, 4})->Unit(benchmark::kMillisecond);

void BM_PreviewSolidify(benchmark::State& state) {
  const rulka::Document document = preview_document(state.range(0));
  for (auto _ : state) {
    std::optional<rulka::ToolPreview> preview = rulka::preview_solidify(document, 0.05f);
    benchmark::DoNotOptimize(preview);
  }
  state.counters["undo_entries"] = static_cast<double>(document.undo_stack.size());
}
BENCHMARK(BM_PreviewSolidify)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
