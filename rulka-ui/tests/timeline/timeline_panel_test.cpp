/*
 * Drives the timeline window through a headless Dear ImGui and checks what clicks, drags, the
 * Escape key and plain drawing do to the UI state and the document. Most tests build a UiState
 * with animated_state, wrap it in PanelHarness, set mouse or key input and draw frames. The
 * harness has requests committed after a frame, so results are read between frames, and pixel
 * positions come from the layout the last draw returned. The toolbar test draws the whole shell
 * frame instead.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <limits>
#include <vector>

#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_panel.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// 900 px tracks: the window's 24 px of margins, the 54 px label and 8 px of
// spacing come off its width.
const ScreenRect kPanel{ImVec2(0.0f, 600.0f), ImVec2(986.0f, 764.0f)};

// One object with a 90-frame clip holding position keys at `frames`.
UiState animated_state(const std::vector<std::int32_t>& frames) {
  ProjectModel model = new_document();
  model.objects.resize(1);
  UiState ui = UiState::create(std::move(model));
  const Uuid object = writable_document(ui).model.objects[0].id;
  writable_document(ui).selection.object_ids = {object};
  writable_document(ui).selection.active_object_id = object;
  TransformAnimationClip clip = new_animation_clip("Walk");
  for (const std::int32_t frame : frames) {
    (void)set_transform_key(clip, object, TransformChannel::position, frame, Vector3{}, KeyInterpolation::linear);
  }
  writable_document(ui).model.animation.clips.push_back(clip);
  ui.timeline.timeline_open = true;
  // The sync comes last because it picks the target clip from the selection and from the clips
  // already in the document. Tests read tracks[0], which exists once a first key is set, so
  // `frames` needs at least one entry.
  sync_timeline_to_selection(ui.timeline, ui.document());
  return ui;
}

// Uses the target clip and its first track unchecked, so a clip must be targeted and hold a track.
std::vector<std::int32_t> position_frames(const UiState& ui) {
  std::vector<std::int32_t> frames;
  for (const VectorKeyframe& key : timeline_target_clip(ui.timeline, ui.document())->tracks[0].position_keys)
    frames.push_back(key.frame);
  return frames;
}

// Keeps `ui` by reference, so the state must outlive the harness. The commit hook goes in before
// the first draw, and that draw fills `layout`, whose optional track rectangles track()
// dereferences unchecked.
struct PanelHarness {
  HeadlessGui gui;
  UiState& ui;
  TimelineLayout layout;
  explicit PanelHarness(UiState& state) : ui(state) {
    commit_after_each_frame(gui, ui);
    frame();
  }
  void frame() {
    gui.frame([&] { layout = show_timeline_window(ui.timeline, panel_context(ui), kPanel); });
  }
  ScreenRect track(std::size_t channel) const { return *layout.tracks[channel]; }
};

TEST(TimelinePanel, AClickHalfwayAlongTheTrackShowsTheMiddleFrame) {
  UiState ui = animated_state({0});
  PanelHarness panel(ui);
  panel.frame();
  ASSERT_TRUE(panel.layout.tracks[0]);
  const ScreenRect track = panel.track(0);
  ASSERT_FLOAT_EQ(track.max.x - track.min.x, 900.0f);
  const float cy = (track.min.y + track.max.y) * 0.5f;
  // 450 px of 900 is half of the 90 frames, so frame 45.
  panel.gui.click(ImVec2(track.min.x + 450.0f, cy),
                  [&] { panel.layout = show_timeline_window(ui.timeline, panel_context(ui), kPanel); });
  EXPECT_EQ(ui.timeline.current_frame, 45);
  // A scrub dragged past the left end, over the key at 0, clamps to 0.
  panel.gui.input.mouse_down[0] = true;
  panel.frame();
  // The button went down away from the key, so the gesture stays a scrub even at x = 2, beside the
  // key at 0. At 10 px per frame, x = -40 would mean frame -4.
  for (const float x : {300.0f, 100.0f, 2.0f, -40.0f}) {
    panel.gui.input.mouse_pos = ImVec2(track.min.x + x, cy);
    panel.frame();
  }
  EXPECT_EQ(ui.timeline.current_frame, 0);
  panel.gui.input.mouse_down[0] = false;
  panel.frame();
}

TEST(TimelinePanel, DraggingASelectedPairKeepsItsSpacingInOneUndoStep) {
  UiState ui = animated_state({10, 20, 30});
  const auto& keys = timeline_target_clip(ui.timeline, ui.document())->tracks[0].position_keys;
  ui.timeline.selected_keys = {keys[0].id, keys[1].id};
  const Uuid passed_over = keys[2].id;
  PanelHarness panel(ui);
  panel.frame();
  const ScreenRect track = panel.track(0);
  const float cy = (track.min.y + track.max.y) * 0.5f;
  const float x20 = track.min.x + 200.0f;  // 10 px per frame
  const std::size_t depth = writable_document(ui).undo_stack.size();

  panel.gui.input.mouse_pos = ImVec2(x20, cy);
  panel.frame();
  panel.gui.input.mouse_down[0] = true;
  panel.frame();
  // Grabbed at frame 20, the pair moves by 2, 6 and then 10 frames, which puts 10 and 20 on 20 and
  // 30.
  for (const float dx : {20.0f, 60.0f, 100.0f}) {
    panel.gui.input.mouse_pos = ImVec2(x20 + dx, cy);
    panel.frame();
  }
  EXPECT_EQ(position_frames(ui), (std::vector<std::int32_t>{20, 30}));  // the key at 30 is covered
  // The offset counts from the press, not from the last move: 15 frames give 25 and 35 and free
  // frame 30 again. The playhead goes with the grabbed key to 20 + 15 = 35.
  panel.gui.input.mouse_pos = ImVec2(x20 + 150.0f, cy);
  panel.frame();
  panel.gui.input.mouse_down[0] = false;
  panel.frame();
  panel.frame();

  EXPECT_EQ(position_frames(ui), (std::vector<std::int32_t>{25, 30, 35}));
  EXPECT_EQ(timeline_target_clip(ui.timeline, ui.document())->tracks[0].position_keys[1].id,
            passed_over);  // it came back
  EXPECT_EQ(ui.timeline.current_frame, 35);
  EXPECT_EQ(ui.timeline.selected_keys.size(), 2u);
  EXPECT_FALSE(ui.timeline.key_drag);
  EXPECT_EQ(ui.document().undo_stack.size(), depth + 1);
  ASSERT_TRUE(undo(writable_document(ui)));
  EXPECT_EQ(position_frames(ui), (std::vector<std::int32_t>{10, 20, 30}));
}

TEST(TimelinePanel, AClickOnAKeySelectsItAndMovesThePlayheadWithoutScrubbing) {
  UiState ui = animated_state({10, 60});
  PanelHarness panel(ui);
  panel.frame();
  const ScreenRect track = panel.track(0);
  const float cy = (track.min.y + track.max.y) * 0.5f;
  // Frame 60 lies at 600 px, so the press is 3 px beside the key and still has to hit it.
  panel.gui.click(ImVec2(track.min.x + 603.0f, cy),
                  [&] { panel.layout = show_timeline_window(ui.timeline, panel_context(ui), kPanel); });
  EXPECT_EQ(ui.timeline.current_frame, 60);
  EXPECT_EQ(ui.timeline.selected_keys,
            IdSet{timeline_target_clip(ui.timeline, ui.document())->tracks[0].position_keys[1].id});
}

TEST(TimelinePanel, EscapeDoesNotDismissTheDeleteConfirmation) {
  UiState ui = animated_state({10});
  ui.timeline.confirm_delete_clip = true;
  PanelHarness panel(ui);
  panel.frame();
  panel.gui.input.keys_down[ImGuiKey_Escape] = true;
  panel.frame();
  panel.gui.input.keys_down[ImGuiKey_Escape] = false;
  panel.frame();
  panel.frame();
  EXPECT_TRUE(ui.timeline.confirm_delete_clip);
  // With AnyPopupId Dear ImGui ignores the name and reports whether any popup is open at this
  // level, so it needs no current window between frames.
  EXPECT_TRUE(ImGui::IsPopupOpen("rulka_timeline_delete", ImGuiPopupFlags_AnyPopupId));
  EXPECT_EQ(ui.document().model.animation.clips.size(), 1u);
}

// Drawing alone, on a plain and on a hostile document, never edits it.
TEST(TimelinePanel, DrawingLeavesTheDocumentAlone) {
  UiState plain = animated_state({0, 45, 90});
  UiState hostile = animated_state({0, 7});
  {
    TransformAnimationClip& clip = writable_document(hostile).model.animation.clips[0];
    // One frame past this duration would overflow the integer. The name carries printf conversions
    // and the `##` that Dear ImGui reads as an ID marker, and the key holding NaN and 1e38 is the
    // one selected below.
    clip.duration_frames = std::numeric_limits<std::int32_t>::max();
    clip.frame_rate = 240;
    clip.name = "%s%n ## name";
    clip.tracks[0].position_keys[0].value = Vector3{std::numeric_limits<float>::quiet_NaN(), 1e38f, -0.0f};
  }
  for (UiState* ui : {&plain, &hostile}) {
    ui->timeline.selected_keys = {writable_document(*ui).model.animation.clips[0].tracks[0].position_keys[0].id};
    ui->timeline.current_frame = 7;
    const std::uint64_t revision = writable_document(*ui).revision;
    const std::size_t depth = writable_document(*ui).undo_stack.size();
    const AnimationLibrary library = writable_document(*ui).model.animation;
    // Tall enough that the pose editor with the key's value fields shows.
    HeadlessGui gui;
    const ScreenRect tall{ImVec2(0.0f, 300.0f), ImVec2(986.0f, 900.0f)};
    for (int i = 0; i < 4; ++i) gui.frame([&] { (void)show_timeline_window(ui->timeline, panel_context(*ui), tall); });
    EXPECT_EQ(ui->document().revision, revision);
    EXPECT_EQ(ui->document().undo_stack.size(), depth);
    EXPECT_EQ(ui->document().model.animation.clips[0].name, library.clips[0].name);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// The toolbar's animation button opens the panel in the frame and closes it.
TEST(TimelinePanel, TheToolbarButtonSlidesThePanelInAndOut) {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  const auto layout = [&] { (void)show_frame(ui, FrameInputs{}); };
  gui.frame(layout);
  gui.frame(layout);
  const ImGuiWindow* toolbar = ImGui::FindWindowByName("rulka_top_toolbar");
  ASSERT_NE(toolbar, nullptr);
  const float right = toolbar->Pos.x + toolbar->Size.x - toolbar->WindowPadding.x;
  // Two slots of 32 px plus 8 px back from the right content edge, then 16 px in: the click lands
  // 64 px left of that edge. A change in button order, size or spacing has to be carried over
  // here.
  const ImVec2 button(right - 2.0f * (32.0f + 8.0f) + 16.0f, toolbar->Pos.y + toolbar->Size.y * 0.5f);
  const auto panel_shown = [] {
    const ImGuiWindow* window = ImGui::FindWindowByName("rulka_timeline");
    // Dear ImGui keeps a window's record after it stops being drawn, so finding it proves nothing.
    // WasActive is copied from Active when a new frame starts, so it tells about the frame before
    // the latest one; hence the extra frames after a click.
    return window != nullptr && window->WasActive;
  };
  gui.click(button, layout);
  gui.frame(layout);
  EXPECT_TRUE(ui.timeline.timeline_open);
  EXPECT_TRUE(panel_shown());
  EXPECT_TRUE(ui.view.scene_panel_open);
  gui.click(button, layout);
  gui.frame(layout);
  gui.frame(layout);
  EXPECT_FALSE(ui.timeline.timeline_open);
  EXPECT_FALSE(panel_shown());
  EXPECT_FALSE(ui.document().animation_cursor);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
