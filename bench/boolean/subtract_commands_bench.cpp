// The Subtract command end to end (selection checks, world placement, the
// subtraction, UV reset, the five-member edit, commit and selection) with a
// thin box cutter through the middle cell of a grid-box target of about 10k
// faces (both scaled by 10), once at the root and once with both objects under transformed
// parents; and cut through of a 10k-face grid box's middle cell, whose probe
// scans every vertex per candidate face.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/command/cut_through.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

#include "bench_meshes.hpp"

namespace {

using rulka::bench::box_cutter;
using rulka::bench::grid_box;

using rulka::Mesh;
using rulka::Uuid;
using rulka::Vector3;

constexpr std::size_t kGrid = 41;  // 6 x 41 x 41 = 10086 faces, a middle cell

rulka::SceneObject object_with(Mesh mesh, std::uint64_t n) {
  rulka::SceneObject object;
  object.id = rulka::new_uuid();
  object.name = "Object " + std::to_string(n);
  object.uv_workspace = rulka::new_uv_workspace(mesh);
  object.mesh = std::move(mesh);
  return object;
}

// Target and cutter selected (target active); with `parented`, each under a
// turned and shifted parent that leaves them overlapping as at the root.
rulka::Document subtract_document(bool parented) {
  rulka::ScopedSeededIds ids(41);
  rulka::ProjectModel model;
  model.id = rulka::new_uuid();
  rulka::SceneObject target = object_with(grid_box(kGrid), 1);
  rulka::SceneObject cutter = object_with(box_cutter(0.25f / static_cast<float>(kGrid), 0.5f), 2);
  // At unit size the cutter's cell is too small for the subtraction's
  // tolerances; both objects are scaled up alike instead.
  target.transform.scale = {10, 10, 10};
  cutter.transform.scale = {10, 10, 10};
  if (parented) {
    rulka::SceneObject a = object_with(Mesh{}, 3), b = object_with(Mesh{}, 4);
    a.transform.position = {2, 0, 0};
    b.transform.position = {2, 0, 0};
    a.transform.rotation.z = 0.3f;
    b.transform.rotation.z = 0.3f;
    target.parent_id = a.id;
    cutter.parent_id = b.id;
    model.objects.push_back(std::move(a));
    model.objects.push_back(std::move(b));
  }
  const Uuid target_id = target.id, cutter_id = cutter.id;
  model.objects.push_back(std::move(target));
  model.objects.push_back(std::move(cutter));
  rulka::repair_object_hierarchy(model.objects);
  rulka::Document document = rulka::create_editor(std::move(model));
  document.selection.object_ids = {target_id, cutter_id};
  document.selection.active_object_id = target_id;
  return document;
}

void BM_SubtractCommand(benchmark::State& state) {
  const rulka::Document prepared = subtract_document(state.range(0) != 0);
  rulka::ScopedSeededIds ids(42);
  for (auto _ : state) {
    state.PauseTiming();
    rulka::Document document = prepared;
    state.ResumeTiming();
    const auto status = rulka::csg_subtract(document);
    if (!status || status->kind != rulka::CsgSubtractStatusKind::committed) {
      state.SkipWithError("the subtraction was not committed");
      break;
    }
    benchmark::DoNotOptimize(document.model.objects.data());
    state.PauseTiming();
    document = rulka::Document{};
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(6 * kGrid * kGrid);
}

void BM_CutFaceThrough(benchmark::State& state) {
  rulka::ScopedSeededIds ids(43);
  const Mesh box = grid_box(kGrid);
  // The middle cell of the top (z = 1) becomes the source face.
  const rulka::IdMap<Vector3> positions = rulka::index_vertex_positions(box.vertices);
  Uuid source;
  for (const rulka::Face& face : box.faces) {
    Vector3 c{};
    for (const Uuid& id : face.vertex_ids) c = c + positions.at(id);
    c = c * 0.25f;
    if (std::fabs(c.z - 1) < 1e-6f && std::fabs(c.x - 0.5f) < 1e-3f && std::fabs(c.y - 0.5f) < 1e-3f) source = face.id;
  }
  for (auto _ : state) {
    const rulka::CutThroughResult result = rulka::cut_face_through(box, source);
    if (result.status != rulka::kCutThroughSucceeded) {
      state.SkipWithError("cut through failed");
      break;
    }
    benchmark::DoNotOptimize(result.mesh.faces.data());
  }
  state.counters["faces"] = static_cast<double>(box.faces.size());
}

}  // namespace

BENCHMARK(BM_SubtractCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutFaceThrough)->Unit(benchmark::kMillisecond);
