// The timeline's posed copy of a 100,000-face scene (ten 10,000-quad tori,
// each moved by the clip): a new frame builds one copy of the project model,
// a still frame hands out the cached one.
#include <benchmark/benchmark.h>

#include <utility>

#include "../bench_meshes.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/pose/pose_preview.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"

namespace {

using namespace rulka;

// Each object gets its own torus and two rotation keys in one shared clip, so a posed copy has to
// move all of them although only the first is selected. Needs `objects` of at least 1.
ui::UiState animated_scene(int objects, std::size_t side) {
  ProjectModel model = new_document();
  model.objects.clear();
  TransformAnimationClip clip = new_animation_clip("Spin");
  for (int i = 0; i < objects; ++i) {
    SceneObject object = new_scene_object("Torus");
    object.mesh = bench::quad_torus(side, side, static_cast<float>(i) * 3.0f, 0);
    // Linear keys run the y value from 0 at frame 0 to 10 at frame 1000, so every frame between
    // them gives a different pose; frame 500 gives 5.
    for (const std::int32_t frame : {0, 1000}) {
      (void)set_transform_key(clip, object.id, TransformChannel::rotation, frame,
                              Vector3{0, static_cast<float>(frame) * 0.01f, 0}, KeyInterpolation::linear);
    }
    model.objects.push_back(std::move(object));
  }
  // Ends the clip on its last key, which keeps all frames used below inside it.
  clip.duration_frames = 1000;
  model.animation.clips.push_back(std::move(clip));
  ui::UiState ui = ui::UiState::create(std::move(model));
  const Uuid first = writable_document(ui).model.objects[0].id;
  writable_document(ui).selection.object_ids = {first};
  writable_document(ui).selection.active_object_id = first;
  ui.timeline.timeline_open = true;
  // Runs last, once the selection it follows is in place and the timeline is open.
  ui::sync_timeline_to_selection(ui.timeline, ui.document());
  return ui;
}

// Ten objects of side² quads each.
void BM_PosePreviewRebuild(benchmark::State& state) {
  ui::UiState ui = animated_scene(10, static_cast<std::size_t>(state.range(0)));
  std::int32_t frame = 0;
  for (auto _ : state) {
    // Steps through 1 to 999 and then back to 1, so two calls in a row never ask for the same
    // frame and the cached copy can't be reused.
    ui.timeline.current_frame = 1 + frame++ % 999;
    benchmark::DoNotOptimize(ui::update_pose_preview(ui));
  }
  // Side 100 gives 10 * 100 * 100 = 100,000 faces.
  state.counters["faces"] = static_cast<double>(10 * state.range(0) * state.range(0));
}
BENCHMARK(BM_PosePreviewRebuild)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_PosePreviewStillFrame(benchmark::State& state) {
  ui::UiState ui = animated_scene(10, static_cast<std::size_t>(state.range(0)));
  // The untimed call after this builds the copy for frame 500, so that the loop measures only
  // calls that find it already made.
  ui.timeline.current_frame = 500;
  (void)ui::update_pose_preview(ui);
  for (auto _ : state) benchmark::DoNotOptimize(ui::update_pose_preview(ui));
  state.counters["faces"] = static_cast<double>(10 * state.range(0) * state.range(0));
}
BENCHMARK(BM_PosePreviewStillFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
