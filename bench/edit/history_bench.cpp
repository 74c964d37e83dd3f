// Edit history: one gizmo drag step over many vertices, batch commits whose
// cost must not grow with the depth of the undo history, a mesh command with
// its commit against the edit alone, and measuring a document against its
// limits, as a growing commit does when no size is recorded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_meshes.hpp"
#include "bench_timing.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/mesh_command_dispatch.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_limits.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"

namespace {

using namespace rulka;

// A flat grid of about `vertex_count` vertices in quads.
Mesh grid_mesh(std::size_t vertex_count) {
  const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(vertex_count))));
  Mesh mesh;
  mesh.id = new_uuid();
  mesh.vertices.reserve(side * side);
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      mesh.vertices.push_back({new_uuid(), {static_cast<float>(x), static_cast<float>(y), 0}});
    }
  }
  for (std::size_t y = 0; y + 1 < side; ++y) {
    for (std::size_t x = 0; x + 1 < side; ++x) {
      const std::size_t i = y * side + x;
      mesh.faces.push_back(new_face(
          {mesh.vertices[i].id, mesh.vertices[i + 1].id, mesh.vertices[i + side + 1].id, mesh.vertices[i + side].id}));
    }
  }
  sync_mesh_edges(mesh);
  return mesh;
}

SceneObject grid_object(std::size_t vertex_count) {
  SceneObject object;
  object.id = new_uuid();
  object.name = "Grid";
  object.mesh = grid_mesh(vertex_count);
  object.uv_workspace = new_uv_workspace(object.mesh);
  return object;
}

Document document_of(std::vector<SceneObject> objects) {
  ProjectModel model;
  model.id = new_uuid();
  model.objects = std::move(objects);
  return create_editor(std::move(model));
}

// Every vertex of the object moved by `offset`, as a drag step lists them.
edit::SetVertexPositions drag_step(const SceneObject& object, float offset) {
  edit::SetVertexPositions step;
  step.entries.reserve(object.mesh.vertices.size());
  for (const Vertex& vertex : object.mesh.vertices) {
    step.entries.push_back({object.id, vertex.id, {vertex.position.x + offset, vertex.position.y, 0}});
  }
  return step;
}

void BM_DragStepVertexPositions(benchmark::State& state) {
  ScopedSeededIds ids(1);
  Document document = document_of({grid_object(static_cast<std::size_t>(state.range(0)))});
  const SceneObject& object = document.model.objects.front();
  const std::vector<edit::SetVertexPositions> steps{drag_step(object, 0.5f), drag_step(object, 1.0f)};
  std::size_t i = 0;
  for (auto _ : state) {
    const CommitResult result = commit_edit(document, steps[i++ % 2], CoalescingKey::gizmo_drag());
    benchmark::DoNotOptimize(result);
  }
  state.counters["entries"] = static_cast<double>(document.undo_stack.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DragStepVertexPositions)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A batch (new mesh, placement and hidden faces of one object) committed on
// top of an undo history of the given depth; two 100k-vertex objects in the
// scene. The time must not grow with the depth.
void BM_BatchCommitAtHistoryDepth(benchmark::State& state) {
  ScopedSeededIds ids(2);
  Document document = document_of({grid_object(100'000), grid_object(100'000)});
  const SceneObject& target = document.model.objects.front();
  const Uuid target_id = target.id;

  // History entries of a realistic size: 1000-vertex drag steps.
  SceneObject small = target;
  small.mesh.vertices.resize(1000);
  for (std::int64_t depth = 0; depth < state.range(0); ++depth) {
    HistoryEntry entry;
    entry.forward = drag_step(small, 1.0f);
    entry.inverse = drag_step(small, 0.0f);
    document.undo_stack.push_back(std::move(entry));
  }

  Mesh moved = target.mesh;
  for (Vertex& vertex : moved.vertices) vertex.position.z = 0.25f;
  const std::vector<Mesh> meshes{moved, target.mesh};
  IdSet hidden{target.mesh.faces.front().id};
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    edit::Batch batch{{edit::SetMeshesAndTransforms{{{meshes[i % 2], target_id, Transform{}, Vector3{}}}},
                       edit::SetHiddenFaces{{{i % 2 == 0 ? hidden : IdSet{}, target_id}}}}};
    ++i;
    state.ResumeTiming();
    const CommitResult result = commit_edit(document, std::move(batch), CoalescingKey::none());
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    document.undo_stack.pop_back();  // keep the depth fixed
    state.ResumeTiming();
  }
  state.counters["depth"] = static_cast<double>(document.undo_stack.size());
}
BENCHMARK(BM_BatchCommitAtHistoryDepth)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The Subdivide command on one selected grid object (the argument is the
// face count after it): the edit with its undo entry and revision, undone
// untimed after each run. "edit_ms" is subdivide_faces alone.
void BM_SubdivideCommand(benchmark::State& state) {
  SceneObject object;
  object.id = new_uuid();
  object.name = "Grid";
  object.mesh = bench::quad_grid(state.range(0) / 4, true);
  object.uv_workspace = new_uv_workspace(object.mesh);
  const Uuid id = object.id;
  Document document = document_of({std::move(object)});
  document.selection.object_ids = {id};
  document.selection.active_object_id = id;
  const Mesh& mesh = document.model.objects.front().mesh;
  const IdSet all = all_face_ids(mesh);
  const double edit_ms = bench::fastest_ms(3, [&] { benchmark::DoNotOptimize(subdivide_faces(mesh, all)); });
  for (auto _ : state) {
    const EditOutcome outcome = run_mesh_command(document, static_cast<std::uint8_t>(CommandId::subdivide));
    benchmark::DoNotOptimize(outcome);
    state.PauseTiming();
    undo(document);
    state.ResumeTiming();
  }
  state.counters["edit_ms"] = edit_ms;
}
BENCHMARK(BM_SubdivideCommand)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The size of a document of one grid object of about the argument's faces,
// with its UV map synchronised, as the document limits count it.
void BM_MeasureDocument(benchmark::State& state) {
  ScopedSeededIds ids(3);
  SceneObject object = grid_object(static_cast<std::size_t>(state.range(0)));
  sync_uv_workspace(object.uv_workspace, object.mesh);
  const Document document = document_of({std::move(object)});
  for (auto _ : state) benchmark::DoNotOptimize(model_size(document.model));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeasureDocument)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
