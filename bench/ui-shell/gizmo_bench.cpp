// The transform gizmo's placement over 100,000 selected faces (1,000
// cylinders of 100 faces, face mode, every face selected), asked once a
// frame: worked out afresh every time (what the shell paid before it kept the
// last placement), with nothing changed, and with the document revision
// rising every frame as during a drag.
//
// The placement is kept while the selection's change stamp and the other
// inputs stay; the last two benchmarks show what the stamps cost the
// selection's writers.
#include <benchmark/benchmark.h>

#include <vector>

#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/entry_points.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace {

using namespace rulka;

ui::UiState selected_faces_state(int objects) {
  ProjectModel model = new_document();
  model.objects.clear();
  for (int i = 0; i < objects; ++i) {
    SceneObject object = new_scene_object("Cylinder " + std::to_string(i));
    object.mesh = *build_primitive_mesh(PrimitiveKind::cylinder, 98, 0.28f);  // ids of its own
    object.transform.position = Vector3{static_cast<float>(i % 40), 0.0f, static_cast<float>(i / 40)};
    model.objects.push_back(std::move(object));
  }
  ui::UiState shell = ui::UiState::create(std::move(model));
  SelectionState& selection = writable_document(shell).selection;
  selection.mode = SelectionMode::face;
  for (const SceneObject& object : writable_document(shell).model.objects) {
    selection.object_ids.insert(object.id);
    for (const Face& face : object.mesh.faces) selection.face_ids.insert(face.id);
  }
  selection.active_object_id = writable_document(shell).model.objects.front().id;
  shell.view.transform_center = TransformCenter::selection;
  shell.view.transform_axis = TransformAxisSpace::selection;
  return shell;
}

void BM_TransformFrameFresh(benchmark::State& state) {
  const ui::UiState shell = selected_faces_state(1000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(compute_transform_frame(shell.document(), TransformCenter::selection,
                                                     TransformAxisSpace::selection, ViewAxes{}));
  }
  state.counters["faces"] = static_cast<double>(shell.document().selection.face_ids.size());
}
BENCHMARK(BM_TransformFrameFresh)->Unit(benchmark::kMillisecond);

void BM_TransformGizmoUnchanged(benchmark::State& state) {
  ui::UiState shell = selected_faces_state(1000);
  for (auto _ : state) benchmark::DoNotOptimize(ui::compute_transform_gizmo(shell, ViewAxes{}));
  state.counters["faces"] = static_cast<double>(shell.document().selection.face_ids.size());
}
BENCHMARK(BM_TransformGizmoUnchanged)->Unit(benchmark::kMillisecond);

void BM_TransformGizmoRevisionRises(benchmark::State& state) {
  ui::UiState shell = selected_faces_state(1000);
  for (auto _ : state) {
    ++writable_document(shell).revision;
    benchmark::DoNotOptimize(ui::compute_transform_gizmo(shell, ViewAxes{}));
  }
  state.counters["faces"] = static_cast<double>(shell.document().selection.face_ids.size());
}
BENCHMARK(BM_TransformGizmoRevisionRises)->Unit(benchmark::kMillisecond);

// What the selection's change stamps cost its writers: 100,000 face ids
// inserted one by one into a selection, and into a plain id set.
std::vector<Uuid> face_ids_of(const ui::UiState& shell) {
  std::vector<Uuid> ids;
  for (const SceneObject& object : shell.document().model.objects) {
    for (const Face& face : object.mesh.faces) ids.push_back(face.id);
  }
  return ids;
}

void BM_SelectFacesOneByOne(benchmark::State& state) {
  const std::vector<Uuid> ids = face_ids_of(selected_faces_state(1000));
  for (auto _ : state) {
    SelectionState selection;
    for (const Uuid& id : ids) selection.face_ids.insert(id);
    benchmark::DoNotOptimize(selection_change_stamp(selection));
  }
  state.counters["faces"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_SelectFacesOneByOne)->Unit(benchmark::kMillisecond);

void BM_IdSetFacesOneByOne(benchmark::State& state) {
  const std::vector<Uuid> ids = face_ids_of(selected_faces_state(1000));
  for (auto _ : state) {
    IdSet set;
    for (const Uuid& id : ids) set.insert(id);
    benchmark::DoNotOptimize(set.size());
  }
  state.counters["faces"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_IdSetFacesOneByOne)->Unit(benchmark::kMillisecond);

}  // namespace
