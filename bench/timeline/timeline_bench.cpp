// The timeline's per-frame work over large documents: the frame steps
// (selection sync, playback, preview) and the panel with 1,000 animated
// objects, and one frame of a key drag in a clip of 30,000 keys.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_panel.hpp"
#include "rulka/ui/timeline/timeline_playback.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"

namespace {

using namespace rulka;

// `objects` objects, one clip animating each with `keys_per_channel` keys on
// each of its three channels; the first object selected.
ui::UiState animated_state(int objects, int keys_per_channel) {
  ProjectModel model = new_document();
  model.objects.clear();
  TransformAnimationClip clip = new_animation_clip("Animation 1");
  clip.duration_frames = 10 * keys_per_channel;
  for (int i = 0; i < objects; ++i) {
    SceneObject object = new_scene_object("Object " + std::to_string(i));
    for (int k = 0; k < keys_per_channel; ++k) {
      Transform pose;
      pose.position = Vector3{static_cast<float>(k), static_cast<float>(i), 0.0f};
      (void)key_object_transform(clip, object.id, 10 * k, pose, KeyInterpolation::ease_in_out);
    }
    model.objects.push_back(std::move(object));
  }
  model.animation.clips.push_back(std::move(clip));
  ui::UiState ui = ui::UiState::create(std::move(model));
  const Uuid first = writable_document(ui).model.objects.front().id;
  writable_document(ui).selection.object_ids = {first};
  writable_document(ui).selection.active_object_id = first;
  ui.timeline.timeline_open = true;
  ui.timeline.preview_all = true;
  ui::sync_timeline_to_selection(ui.timeline, ui.document());
  return ui;
}

struct GuiContext {
  ImGuiContext* context = nullptr;
  GuiContext() {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0f / 60.0f;
    (void)ui::add_ui_fonts(*io.Fonts);
    io.Fonts->Build();
  }
  ~GuiContext() { ImGui::DestroyContext(context); }
};

const ui::ScreenRect kPanel{ImVec2(0.0f, 736.0f), ImVec2(1140.0f, 900.0f)};

// Playing with preview-all: sync, playback, the cursor with 1,000 poses,
// and the panel.
void BM_TimelineFrame(benchmark::State& state) {
  GuiContext gui;
  ui::UiState ui = animated_state(static_cast<int>(state.range(0)), 9);
  ui.timeline.playing = true;
  double now = 0.0;
  for (auto _ : state) {
    ImGui::NewFrame();
    now += 1.0 / 60.0;
    ui::sync_timeline_to_selection(ui.timeline, ui.document());
    ui::advance_timeline_playback(ui.timeline, ui.document(), now);
    ui::apply_timeline_preview(ui);
    benchmark::DoNotOptimize(ui::show_timeline_window(ui.timeline, ui::panel_context(ui), kPanel));
    ImGui::Render();
  }
}
BENCHMARK(BM_TimelineFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Two selected keys dragged back and forth: the snapshot copy, the move,
// the coalesced commit, the preview and the panel.
void BM_KeyDragFrame(benchmark::State& state) {
  GuiContext gui;
  const int objects = static_cast<int>(state.range(0)) / 30;
  ui::UiState ui = animated_state(objects, 10);
  const auto& keys = ui::timeline_target_clip(ui.timeline, ui.document())->tracks.front().position_keys;
  ui.timeline.selected_keys = {keys[2].id, keys[3].id};
  ui::begin_key_drag(ui.timeline, ui::panel_context(ui), keys[2].id, keys[2].frame);
  float dx = 0.0f;
  ImGui::GetIO().MouseDown[0] = true;  // the drag lasts while the button is held
  for (auto _ : state) {
    ImGui::NewFrame();
    dx = dx > 200.0f ? -200.0f : dx + 37.0f;
    ui::update_key_drag(ui.timeline, ui.session.requests, dx, 1000.0f);
    ui::apply_timeline_preview(ui);
    benchmark::DoNotOptimize(ui::show_timeline_window(ui.timeline, ui::panel_context(ui), kPanel));
    ImGui::Render();
  }
  state.counters["keys"] = static_cast<double>(objects) * 30.0;
}
BENCHMARK(BM_KeyDragFrame)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
