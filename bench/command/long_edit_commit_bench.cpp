// The commit step's own share of a long edit: what the main thread does with
// a result its helper thread computed, while the window waits. Each case is
// a long edit a user meets on a big mesh:
//   0  Subtract of two crossing tori of 49,928 faces each;
//   1  Array of a 10,000-face torus to 100 copies (a million faces);
//   2  Bevel of a 99,875-face torus with two segments;
//   3  Subdivide of a 99,681-face torus;
//   4  Freeze Sub-D of a 16,384-face grid at level 3 (a million faces);
//   5  Subtract of two crossing tori of 100,128 faces each;
//   6  Bevel of a 99,875-face torus with three segments (1.6 million faces);
//      its sides are long enough that three segments' corner cells keep a
//      normal.
// The timed part is the command's commit (one undo step, the selection it
// leaves) on a fresh copy of the document; the preparation and the
// computation run untimed before it, on the benchmark's thread, as the
// helper would. "faces_after" counts the faces the commit left, "compute_ms"
// is the computation's time of the last round, for scale.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <variant>

#include "bench_meshes.hpp"
#include "bench_timing.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/bevel_command.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/command/mesh_handlers.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka {
namespace {

SceneObject object_of(std::string name, Mesh mesh) {
  SceneObject object = new_scene_object(std::move(name));
  object.uv_workspace = new_uv_workspace(mesh);
  object.mesh = std::move(mesh);
  return object;
}

Document document_of(std::vector<SceneObject> objects) {
  ProjectModel model = new_document();
  model.objects = std::move(objects);
  Document document = create_editor(std::move(model));
  document.selection = SelectionState{};
  document.selection.mode = SelectionMode::object;
  for (const SceneObject& object : document.model.objects) document.selection.object_ids.insert(object.id);
  document.selection.active_object_id = document.model.objects.front().id;
  return document;
}

Document case_document(std::int64_t which) {
  const ScopedSeededIds ids(91);
  switch (which) {
    case 0:
      return document_of({object_of("Target", bench::tube_torus(316, 158, 0.0f, {})),
                          object_of("Cutter", bench::tube_torus(316, 158, 0.52359878f, {0.5f, 0.2f, 0.1f}))});
    case 1: return document_of({object_of("Torus", bench::quad_torus_of_about(10'000))});
    case 2: return document_of({object_of("Torus", bench::quad_torus(425, 235, 0.0f, 0))});
    case 3: return document_of({object_of("Torus", bench::quad_torus(223, 447, 0.0f, 0))});
    case 5:
      return document_of({object_of("Target", bench::tube_torus(447, 224, 0.0f, {})),
                          object_of("Cutter", bench::tube_torus(447, 224, 0.52359878f, {0.5f, 0.2f, 0.1f}))});
    case 6: return document_of({object_of("Torus", bench::quad_torus(425, 235, 0.0f, 0))});
    default: {
      Document document = document_of({object_of("Grid", bench::quad_grid(16'384, true))});
      document.model.objects.front().subdivision_level = 3;
      return document;
    }
  }
}

std::size_t face_count(const Document& document) {
  std::size_t faces = 0;
  for (const SceneObject& object : document.model.objects) faces += object.mesh.faces.size();
  return faces;
}

// Prepares and computes untimed, then times the commit; false when the
// case did not commit.
bool commit_case(benchmark::State& state, std::int64_t which, const Document& prepared, double& compute_ms) {
  state.PauseTiming();
  Document document = prepared;
  bool committed = false;
  const auto computing = std::chrono::steady_clock::now();
  switch (which) {
    case 0:
    case 5: {
      auto job = prepare_csg_subtract(document);
      CsgSubtractComputed computed = compute_csg_subtract(std::get<CsgSubtractJob>(job));
      compute_ms = bench::ms_since(computing);
      state.ResumeTiming();
      const auto status = commit_csg_subtract(document, std::move(computed));
      committed = status && status->kind == CsgSubtractStatusKind::committed;
      break;
    }
    case 1: {
      ArrayOptions options;
      options.centre_kind = kArrayOffsetMode;
      options.vector = {3, 0, 0};
      const std::optional<ArrayJob> job = prepare_array_copies(document, 100, options);
      ArrayComputed computed = compute_array_copies(*job);
      make_array_objects(computed);
      compute_ms = bench::ms_since(computing);
      state.ResumeTiming();
      committed = outcome_changed(commit_array_result(document, std::move(computed)));
      break;
    }
    case 2:
    case 6: {
      const std::optional<BevelJob> job = prepare_bevel(document, 0.003f, which == 2 ? 2 : 3);
      BevelComputed computed = compute_bevel(*job);
      compute_ms = bench::ms_since(computing);
      state.ResumeTiming();
      committed = outcome_changed(commit_bevel_result(document, *job, std::move(computed)));
      break;
    }
    case 3: {
      const std::optional<SubdivideJob> job = prepare_subdivide_selection(document);
      MeshCommandEdit edit = compute_subdivide_selection(*job);
      compute_ms = bench::ms_since(computing);
      state.ResumeTiming();
      committed = outcome_changed(commit_subdivide_selection(document, *job, std::move(edit)));
      break;
    }
    default: {
      const std::optional<FreezeSubdivisionJob> job = prepare_freeze_subdivision(document);
      DocumentEdit frozen = compute_freeze_subdivision(*job);
      compute_ms = bench::ms_since(computing);
      state.ResumeTiming();
      committed = outcome_changed(commit_freeze_subdivision(document, *job, std::move(frozen)));
      break;
    }
  }
  state.PauseTiming();
  state.counters["faces_after"] = static_cast<double>(face_count(document));
  // The document, its history with the old meshes included, goes untimed.
  document = Document{};
  state.ResumeTiming();
  return committed;
}

void BM_LongEditCommit(benchmark::State& state) {
  const Document prepared = case_document(state.range(0));
  double compute_ms = 0;
  const ScopedSeededIds ids(92);
  for (auto _ : state) {
    if (!commit_case(state, state.range(0), prepared, compute_ms)) {
      state.SkipWithError("the edit did not commit");
      break;
    }
  }
  state.counters["compute_ms"] = compute_ms;
}
BENCHMARK(BM_LongEditCommit)->DenseRange(0, 6)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka
