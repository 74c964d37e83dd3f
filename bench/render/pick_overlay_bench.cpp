// Per-frame and per-gesture CPU work on a scene of 100k quad faces (200k
// triangles): the overlays in face mode with half the faces selected, and a
// region selection with a box over the whole mesh, x-ray off. Both must stay
// under a 16 ms frame on one core.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/handles/camera_framing.hpp"
#include "rulka/render/pick/picking.hpp"
#include "rulka/render/scene/edge_triangle_index.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"

namespace rulka::render {
namespace {

constexpr ViewportRect kRect{0, 0, 1600, 1000};

// Four tori side by side, `faces` quads in all, framed by the camera.
ViewportRenderer framed_tori(std::size_t faces) {
  ScopedSeededIds ids(1);
  ProjectModel model = new_document();
  model.objects.clear();
  const std::size_t rows = 250;
  for (int i = 0; i < 4; ++i) {
    SceneObject object = new_scene_object("Torus");
    object.mesh = bench::quad_torus(rows, faces / 4 / rows, 3.0f * static_cast<float>(i), 0);
    model.objects.push_back(std::move(object));
  }
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model);
  renderer.camera.aspect = 1.6f;
  renderer.camera.pitch = 0.7f;
  look_at_center(renderer);
  renderer.camera.target = {4.5f, 0, 0};
  SelectionState selection = default_selection_for(model);
  bool take = true;
  for (const SceneObject& object : model.objects) {
    for (const Face& face : object.mesh.faces) {
      if (take) selection.face_ids.insert(face.id);
      take = !take;
    }
  }
  selection.active_face_id = model.objects[0].mesh.faces[0].id;
  // The renderer holds a copy made when the selection changes, as the
  // shell hands it over.
  sync_renderer_selection(renderer, selection);
  return renderer;
}

void BM_OverlaysFaceModeHalfSelected(benchmark::State& state) {
  ViewportRenderer renderer = framed_tori(static_cast<std::size_t>(state.range(0)));
  renderer.selection_copy.mode = SelectionMode::face;
  // Built at the first face-mode frame after a synchronisation, as
  // build_viewport_overlays does; measured apart below.
  build_edge_triangle_index(renderer.display, renderer.vertex_records, renderer.edge_records, renderer.edge_triangles);
  std::size_t vertices = 0;
  OverlayList list;  // reused from frame to frame, as build_viewport_overlays does
  for (auto _ : state) {
    build_overlay_list(renderer, kRect, list);
    vertices = list.vertices.size();
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["overlay_vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_OverlaysFaceModeHalfSelected)->Arg(25'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The edge -> triangle index the face-mode overlay reads, built once per
// scene snapshot.
void BM_EdgeTriangleIndex(benchmark::State& state) {
  const ViewportRenderer renderer = framed_tori(static_cast<std::size_t>(state.range(0)));
  EdgeTriangleIndex index;
  for (auto _ : state) {
    build_edge_triangle_index(renderer.display, renderer.vertex_records, renderer.edge_records, index);
    benchmark::DoNotOptimize(index.triangles.data());
  }
}
BENCHMARK(BM_EdgeTriangleIndex)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Times the region selection over the framed tori of range(0) faces.
void time_region(benchmark::State& state, const SelectionRegion& region, SelectionMode mode) {
  const ViewportRenderer renderer = framed_tori(static_cast<std::size_t>(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<ViewportPick> picked = pick_elements_in_region(renderer, kRect, region, mode);
    found = picked.size();
    benchmark::DoNotOptimize(picked.data());
  }
  state.counters["found"] = static_cast<double>(found);
}

// Selection mode as the argument's second value: 1 vertex, 2 edge, 3 face.
void BM_RegionBoxOverWholeMesh(benchmark::State& state) {
  time_region(state, {{{0, 0}, {1600, 1000}}, 1, RegionKind::box}, static_cast<SelectionMode>(state.range(1)));
}
BENCHMARK(BM_RegionBoxOverWholeMesh)
    ->Args({25'000, 1})
    ->Args({100'000, 1})
    ->Args({100'000, 2})
    ->Args({100'000, 3})
    ->Unit(benchmark::kMillisecond);

// A lasso and a drag path of 240 points each over the whole mesh, in vertex
// mode: the region test is made for every vertex. The second value is the
// shape: 0 drag, 2 lasso.
void BM_RegionPathOverWholeMesh(benchmark::State& state) {
  const auto shape = static_cast<RegionKind>(state.range(1));
  SelectionRegion region{{}, shape == RegionKind::drag ? 6.0f : 2.0f, shape};
  for (int i = 0; i < 240; ++i) {
    const float t = static_cast<float>(i) / 240.0f;
    if (shape == RegionKind::lasso) {  // an ellipse over most of the view
      region.points.push_back({800 + 700 * std::cos(6.2831853f * t), 500 + 420 * std::sin(6.2831853f * t)});
    } else {  // a zigzag stroke across it
      region.points.push_back({100 + 1400 * t, 500 + 300 * std::sin(40.0f * t)});
    }
  }
  time_region(state, region, SelectionMode::vertex);
}
BENCHMARK(BM_RegionPathOverWholeMesh)
    ->Args({25'000, 2})
    ->Args({100'000, 0})
    ->Args({100'000, 2})
    ->Unit(benchmark::kMillisecond);

// Click picks at the middle of the view, where the tori lie: a face (the
// front-most cage triangle), a vertex and an edge (with their occlusion
// tests), x-ray off.
void BM_ClickPick(benchmark::State& state) {
  const ViewportRenderer renderer = framed_tori(static_cast<std::size_t>(state.range(0)));
  const auto mode = static_cast<SelectionMode>(state.range(1));
  const Vector2 pointer{800, 500};
  ViewportPick pick;
  for (auto _ : state) {
    pick = pick_element(renderer, kRect, pointer, mode);
    benchmark::DoNotOptimize(pick);
  }
  state.counters["found"] = pick.kind == ViewportPick::Kind::nothing ? 0 : 1;
}
BENCHMARK(BM_ClickPick)
    ->Args({25'000, 3})
    ->Args({100'000, 1})
    ->Args({100'000, 2})
    ->Args({100'000, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::render
