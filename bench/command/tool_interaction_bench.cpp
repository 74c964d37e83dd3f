// Starting a tool interaction (a gizmo drag start) on a 100k-face object
// whose undo history holds 0 or 100 entries: it opens a gesture, which keeps
// the stacks it found (shared entries, for a cancel) and copies neither the
// model nor the history entries. BM_DeepCopyToolSnapshot does what the
// snapshot did when it copied the model and every entry by value, for
// comparison.
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"

#include <cstdint>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace {

// A 100k-quad torus, selected, after `entries` drag steps that each moved
// 10k of its vertices (every entry holds 2 x 10k positions).
rulka::Document interaction_document(std::int64_t entries) {
  rulka::ScopedSeededIds ids(31);
  rulka::ProjectModel model = rulka::new_document();
  model.objects.clear();
  rulka::SceneObject big = rulka::new_scene_object("Torus");
  big.mesh = rulka::bench::quad_torus(250, 400, 0.0f, 0);
  big.uv_workspace = rulka::new_uv_workspace(big.mesh);
  const rulka::Uuid big_id = big.id;
  model.objects.push_back(std::move(big));
  rulka::Document document = rulka::create_editor(std::move(model));
  for (std::int64_t i = 0; i < entries; ++i) {
    rulka::edit::SetVertexPositions step;
    const rulka::Mesh& mesh = document.model.objects.front().mesh;
    for (std::size_t v = 0; v < 10'000; ++v) {
      rulka::Vector3 p = mesh.vertices[v].position;
      p.y += 0.001f;
      step.entries.push_back({big_id, mesh.vertices[v].id, p});
    }
    (void)rulka::commit_standalone_edit(document, std::move(step));
  }
  document.selection = rulka::new_selection();
  document.selection.object_ids.insert(big_id);
  document.selection.active_object_id = big_id;
  return document;
}

void BM_BeginToolInteraction(benchmark::State& state) {
  rulka::Document document = interaction_document(state.range(0));
  for (auto _ : state) {
    const bool opened = rulka::begin_tool_interaction(document, rulka::CommandId::move);
    benchmark::DoNotOptimize(opened);
    rulka::end_tool_interaction(document);
  }
  state.counters["undo_entries"] = static_cast<double>(document.undo_stack.size());
}
BENCHMARK(BM_BeginToolInteraction)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_DeepCopyToolSnapshot(benchmark::State& state) {
  const rulka::Document document = interaction_document(state.range(0));
  for (auto _ : state) {
    rulka::ProjectModel model = rulka::clone_document_model(document.model);
    rulka::SelectionState selection = rulka::clone_selection(document.selection);
    std::vector<rulka::HistoryEntry> undo_entries, redo_entries;
    for (std::size_t i = 0; i < document.undo_stack.size(); ++i) undo_entries.push_back(document.undo_stack[i]);
    for (std::size_t i = 0; i < document.redo_stack.size(); ++i) redo_entries.push_back(document.redo_stack[i]);
    benchmark::DoNotOptimize(model);
    benchmark::DoNotOptimize(selection);
    benchmark::DoNotOptimize(undo_entries);
  }
}
BENCHMARK(BM_DeepCopyToolSnapshot)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
