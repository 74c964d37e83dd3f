// Gizmo drags with live symmetry on dense meshes: finding the mirror
// partners when a drag begins, and one pointer step (partners included,
// committed into the drag's undo step). About a tenth of the torus's vertices
// are dragged with X, Y and Z symmetry on; the torus is symmetric on all
// three axes, so every dragged vertex has seven partners.
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"
#include "rulka/core/command/gizmo_drag.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka::bench {
namespace {

Document symmetric_drag_document(std::size_t rows, std::size_t columns) {
  ScopedSeededIds ids(42);
  ProjectModel model = new_document();
  model.objects.resize(1);
  model.objects.front().mesh = quad_torus(rows, columns, 0.0f, 0);
  model.symmetry.axes = SymmetryAxisSet{SymmetryAxis::x, SymmetryAxis::y, SymmetryAxis::z};
  Document document = create_editor(std::move(model));
  const SceneObject& object = document.model.objects.front();
  document.selection.mode = SelectionMode::vertex;
  document.selection.object_ids = IdSet{object.id};
  // Four of every five vertices strictly inside the positive octant: about
  // a tenth of the mesh, whose mirror images all lie outside the drag.
  for (std::size_t i = 0; i < object.mesh.vertices.size(); ++i) {
    const Vector3 p = object.mesh.vertices[i].position;
    if (i % 5 != 0 && p.x > 1e-3f && p.y > 1e-3f && p.z > 1e-3f) {
      document.selection.vertex_ids.insert(object.mesh.vertices[i].id);
    }
  }
  return document;
}

// rows x columns vertices: 10k and 100k.
void drag_sizes(benchmark::internal::Benchmark* b) {
  b->Args({100, 100})->Args({400, 250})->Unit(benchmark::kMillisecond);
}

void BM_BeginSymmetricDrag(benchmark::State& state) {
  Document document = symmetric_drag_document(state.range(0), state.range(1));
  std::size_t partners = 0;
  for (auto _ : state) {
    const auto drag = begin_gizmo_drag(document, TransformCenter::selection);
    partners = drag->partners.size();
    benchmark::DoNotOptimize(partners);
  }
  state.counters["dragged"] = static_cast<double>(document.selection.vertex_ids.size());
  state.counters["partners"] = static_cast<double>(partners);
}
BENCHMARK(BM_BeginSymmetricDrag)->Apply(drag_sizes);

void BM_SymmetricDragStep(benchmark::State& state) {
  Document document = symmetric_drag_document(state.range(0), state.range(1));
  const auto drag = begin_gizmo_drag(document, TransformCenter::selection);
  float distance = 0.0f;
  for (auto _ : state) {
    distance += 0.01f;
    const TransformOperation operation{TransformOperation::Translate{{distance, 0, 0}}};
    benchmark::DoNotOptimize(apply_gizmo_drag(document, *drag, operation));
  }
  end_gizmo_drag(document, *drag);
  state.counters["entries"] = static_cast<double>(drag->snapshot.vertices.size() + drag->partners.size());
}
BENCHMARK(BM_SymmetricDragStep)->Apply(drag_sizes);

}  // namespace
}  // namespace rulka::bench
