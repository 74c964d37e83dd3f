// The frame layout in the headless GUI with a real UiState and document.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/queued_requests.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/shell/menus.hpp"
#include "rulka/ui/shell/video_feedback.hpp"
#include "rulka/ui/shell/viewport_overlays.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_playback.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

UiState starter_state() { return UiState::create(new_document()); }

const ImGuiWindow* shown_window(const char* name) {
  const ImGuiWindow* window = ImGui::FindWindowByName(name);
  return window != nullptr && window->WasActive ? window : nullptr;
}

TEST(FrameLayout, SidebarPageTable) {
  struct Case {
    const char* name;
    bool library, uv, scene, paint_shown;
    SelectionMode mode;
    std::uint8_t layout;  // an ActionLayout
    SidebarKey page;
    float width;
  };
  const Case cases[] = {
      {"library first", true, true, true, true, SelectionMode::paint, 0, SidebarPage::library, 300},
      {"uv tools", false, true, true, false, SelectionMode::object, 0, SidebarPage::uv_tools, 300},
      {"scene flag before paint", false, false, true, false, SelectionMode::paint, 0, SidebarPage::scene, 300},
      {"paint shown", false, false, false, true, SelectionMode::paint, 2, SidebarPage::paint, 300},
      {"paint hidden", false, false, false, false, SelectionMode::paint, 2, std::nullopt, 0},
      {"scene mode", false, false, false, false, SelectionMode::scene, 2, SidebarPage::scene, 300},
      {"full", false, false, false, false, SelectionMode::object, 0, SidebarPage::actions_full, 300},
      {"names", false, false, false, false, SelectionMode::face, 1, SidebarPage::actions_names, 176},
      {"icons", false, false, false, false, SelectionMode::vertex, 2, SidebarPage::actions_icons, 66},
  };
  for (const Case& c : cases) {
    UiState ui = starter_state();
    ui.library.library_open = c.library;
    ui.view.uv_tools_open = c.uv;
    ui.view.scene_panel_open = c.scene;
    ui.view.paint_panel_shown = c.paint_shown;
    writable_document(ui).selection.mode = c.mode;
    ui.view.preferences.action_layout = static_cast<ActionLayout>(c.layout);
    const SidebarTarget target = pick_sidebar_page(ui);
    EXPECT_EQ(target.page, c.page) << c.name;
    EXPECT_EQ(target.width, c.width) << c.name;
  }
}

TEST(FrameLayout, ViewportRectangleIsSnappedAndNeverInverted) {
  struct Case {
    ImVec2 min, max;
    float sidebar, ppp;
    std::array<float, 4> expected;
  };
  const Case cases[] = {
      {{0, 0}, {1440, 900}, 300, 1.0f, {0, 82, 1140, 900}},
      {{0, 0}, {200, 900}, 300, 1.0f, {0, 82, 0, 900}},  // narrower than the sidebar
      {{0.3f, 0}, {1000.3f, 900}, 66, 2.0f, {0.5f, 82, 934.5f, 900}},
      {{0, 0}, {1440, 50}, 0, 1.0f, {0, 82, 1440, 82}},  // shorter than the bars
  };
  for (const Case& c : cases) {
    const auto rect = viewport_rectangle(c.min, c.max, c.sidebar, c.ppp);
    EXPECT_EQ(rect, c.expected);
    EXPECT_LE(rect[0], rect[2]);
    EXPECT_LE(rect[1], rect[3]);
  }
  const auto tiny = viewport_rectangle({0, 0}, {100, 100}, 0, 0.0f);  // factor raised to 1e-4
  EXPECT_TRUE(std::isfinite(tiny[2]));
}

TEST(FrameLayout, SidebarWidthFollowsTheLayout) {
  HeadlessGui gui;
  UiState ui = starter_state();
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  ui.view.preferences.action_layout = ActionLayout::icons;
  const auto layout = [&] { (void)show_frame(ui, FrameInputs{}); };
  gui.frame(layout);
  gui.frame(layout);
  const ImGuiWindow* sidebar = shown_window("rulka_right_sidebar");
  ASSERT_NE(sidebar, nullptr);
  EXPECT_EQ(sidebar->Size.x, 66.0f);
  EXPECT_EQ(sidebar->WindowPadding.x, 7.0f);

  writable_document(ui).selection.mode = SelectionMode::paint;
  gui.frame(layout);
  gui.frame(layout);
  EXPECT_EQ(shown_window("rulka_right_sidebar"), nullptr);
  const ImGuiWindow* viewport = shown_window("rulka_viewport");
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->Pos.x + viewport->Size.x, 1440.0f);
}

TEST(FrameLayout, DrawingLeavesTheDocumentAlone) {
  HeadlessGui gui;
  UiState ui = starter_state();
  commit_after_each_frame(gui, ui);
  (void)create_primitive(writable_document(ui), PrimitiveKind::torus, 16, 0.28f, Vector3{0, 1, 0});
  const std::uint64_t revision = writable_document(ui).revision;
  const std::size_t undo_depth = writable_document(ui).undo_stack.size();
  const ProjectModel model = writable_document(ui).model;
  gui.input.mouse_pos = ImVec2(400, 400);
  for (int i = 0; i < 4; ++i) gui.frame([&] { (void)show_frame(ui, FrameInputs{}); });
  EXPECT_EQ(ui.document().revision, revision);
  EXPECT_EQ(ui.document().undo_stack.size(), undo_depth);
  EXPECT_EQ(ui.document().model, model);
}

TEST(FrameLayout, DrawingAHostileDocumentLeavesItAlone) {
  HeadlessGui gui;
  ProjectModel model = new_document();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  model.render_settings.environment_intensity = nan;
  model.objects[0].transform.position = Vector3{nan, nan, nan};
  model.objects[0].name = "%s%n ##name";
  // A chain 200 deep.
  for (int i = 0; i < 200; ++i) {
    SceneObject child = new_scene_object("child %d");
    child.parent_id = model.objects.back().id;
    model.objects.back().children_ids.push_back(child.id);
    model.objects.push_back(std::move(child));
  }
  UiState ui = UiState::create(std::move(model));
  commit_after_each_frame(gui, ui);
  for (const SceneObject& object : writable_document(ui).model.objects)
    writable_document(ui).selection.object_ids.insert(object.id);
  const std::uint64_t revision = writable_document(ui).revision;
  gui.input.mouse_pos = ImVec2(400, 400);
  for (int i = 0; i < 3; ++i) gui.frame([&] { (void)show_frame(ui, FrameInputs{}); });
  EXPECT_EQ(ui.document().revision, revision);
  EXPECT_TRUE(ui.document().undo_stack.empty());
}

TEST(FrameLayout, ViewportKeyboardOnlyOverTheViewport) {
  HeadlessGui gui;
  UiState ui = starter_state();
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  FrameOutput out;
  const auto layout = [&] { out = show_frame(ui, FrameInputs{}); };
  gui.input.mouse_pos = ImVec2(500, 500);
  for (int i = 0; i < 3; ++i) gui.frame(layout);
  EXPECT_TRUE(ui.view.viewport_keyboard);
  EXPECT_TRUE(out.pointer_over_viewport);
  EXPECT_EQ(out.viewport_rect, (std::array<float, 4>{0, 82, 1140, 900}));
  gui.input.mouse_pos = ImVec2(1300, 500);  // the sidebar
  for (int i = 0; i < 2; ++i) gui.frame(layout);
  EXPECT_FALSE(ui.view.viewport_keyboard);
}

TEST(FrameLayout, KeysPressedOverTheViewportReachTheDocument) {
  HeadlessGui gui;
  UiState ui = starter_state();
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  gui.input.mouse_pos = ImVec2(500, 500);
  std::vector<RawInputEvent> burst;
  const auto layout = [&] {
    FrameInputs inputs;
    inputs.events = burst;
    (void)show_frame(ui, inputs);
  };
  for (int i = 0; i < 2; ++i) gui.frame(layout);
  RawInputEvent v;
  v.kind = RawInputEvent::Kind::key;
  v.keycode = 'v';
  v.pressed = true;
  burst = {v};
  gui.frame(layout);
  burst.clear();
  ASSERT_EQ(ui.document().model.objects.size(), 2u);
  EXPECT_EQ(ui.document().model.objects[1].name, "Cylinder");
  EXPECT_EQ(ui.document().model.objects[1].transform.position, (Vector3{0.25f, 1.0f, 0.25f}));
}

TEST(FrameLayout, FileCommandIsQueuedForTheShell) {
  HeadlessGui gui;
  UiState ui = starter_state();
  commit_after_each_frame(gui, ui);
  RawInputEvent save;
  save.kind = RawInputEvent::Kind::key;
  save.keycode = 's';
  save.pressed = true;
  save.modifier_bits = 2;
  gui.frame([&] {
    FrameInputs inputs;
    inputs.events = std::span<const RawInputEvent>(&save, 1);
    (void)show_frame(ui, inputs);
  });
  EXPECT_EQ(queued<FileCommand>(ui.shell), (FileCommand{FileCommandKind::Save, {}}));
  EXPECT_EQ(ui.shell.items.size(), 1u);
}

TEST(FrameLayout, UndoOfARenderSettingsStepKeepsItsRedo) {
  UiState ui = starter_state();
  RenderSettingsWire studio = writable_document(ui).model.render_settings;
  studio.is_studio_renderer_enabled = !studio.is_studio_renderer_enabled;
  ASSERT_TRUE(commit_standalone_edit(writable_document(ui), DocumentEdit{edit::SetRenderSettings{studio}}));
  // The frame refreshes the working copy, then the Edit menu undoes.
  ui.session.render_settings = clone_render_settings(writable_document(ui).model.render_settings);
  const RenderSettingsWire at_refresh = ui.session.render_settings;
  ASSERT_TRUE(undo(writable_document(ui)));
  EXPECT_FALSE(commit_render_settings_copy(ui, at_refresh));
  EXPECT_EQ(ui.document().redo_stack.size(), 1u);
  // A control that changed the copy is committed.
  ui.session.render_settings = clone_render_settings(writable_document(ui).model.render_settings);
  const RenderSettingsWire refreshed = ui.session.render_settings;
  ui.session.render_settings.is_studio_renderer_enabled = !ui.session.render_settings.is_studio_renderer_enabled;
  EXPECT_TRUE(commit_render_settings_copy(ui, refreshed));
  commit_requests(ui);
  EXPECT_EQ(ui.document().model.render_settings.is_studio_renderer_enabled,
            ui.session.render_settings.is_studio_renderer_enabled);
}

TEST(HistoryRow, UndoClickAndHelpMode) {
  HeadlessGui gui;
  UiState ui = starter_state();
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  std::optional<std::string> requested;
  const auto layout = [&] {
    (void)show_frame(ui, FrameInputs{});
    if (auto state = read_help_state(*ImGui::GetCurrentContext())) requested = state->pending_topic;
  };
  gui.frame(layout);
  gui.frame(layout);
  const ImGuiWindow* row = shown_window("rulka_history_controls");
  ASSERT_NE(row, nullptr);
  const ImVec2 undo_button(row->Pos.x + row->WindowPadding.x + 6.0f, row->Pos.y + row->WindowPadding.y + 6.0f);

  // Help mode: the undo button is enabled with an empty stack; its click asks
  // for help and undoes nothing.
  toggle_help_mode(ui, *gui.context());
  create_ui_primitive(ui, PrimitiveKind::box);
  ASSERT_TRUE(undo(writable_document(ui)));
  writable_document(ui).undo_stack.clear();
  gui.click(undo_button, layout);
  // The overlays take the frame's request as the help window's topic.
  EXPECT_EQ(ui.help.help_topic, "undo");
  EXPECT_EQ(requested, std::nullopt);
  toggle_help_mode(ui, *gui.context());

  // Outside help mode a click undoes.
  create_ui_primitive(ui, PrimitiveKind::box);
  const std::size_t objects = writable_document(ui).model.objects.size();
  gui.click(undo_button, layout);
  EXPECT_EQ(ui.document().model.objects.size(), objects - 1);
  EXPECT_EQ(ui.document().redo_stack.size(), 1u);
}

// Every button of the history row does something: with a step to undo and
// one to redo, each button the pointer finds in the row, clicked, moves a
// step from one stack to the other.
TEST(HistoryRow, EveryButtonActs) {
  HeadlessGui gui;
  UiState ui = starter_state();
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  const auto layout = [&] { (void)show_frame(ui, FrameInputs{}); };
  create_ui_primitive(ui, PrimitiveKind::box);
  create_ui_primitive(ui, PrimitiveKind::box);
  ASSERT_TRUE(undo(writable_document(ui)));
  gui.frame(layout);
  gui.frame(layout);
  const ImGuiWindow* row = shown_window("rulka_history_controls");
  ASSERT_NE(row, nullptr);
  // The buttons under a sweep along the row's middle, in order.
  std::vector<std::pair<ImGuiID, ImVec2>> buttons;
  const float y = row->Pos.y + row->Size.y * 0.5f;
  for (float x = row->Pos.x + 1.0f; x < row->Pos.x + row->Size.x; x += 2.0f) {
    gui.input.mouse_pos = ImVec2(x, y);
    gui.frame(layout);
    const ImGuiID hovered = gui.context()->HoveredId;
    if (hovered != 0 && (buttons.empty() || buttons.back().first != hovered))
      buttons.emplace_back(hovered, ImVec2(x, y));
  }
  ASSERT_EQ(buttons.size(), 2u) << "undo and redo";
  for (const auto& [id, at] : buttons) {
    const std::size_t undo_before = undo_depth(ui.document()), redo_before = redo_depth(ui.document());
    gui.click(at, layout);
    EXPECT_NE(undo_depth(ui.document()), undo_before) << "the button at x " << at.x << " did nothing";
    EXPECT_EQ(undo_depth(ui.document()) + redo_depth(ui.document()), undo_before + redo_before);
  }
}

// In help mode every control that offers help is a help target: the frame
// records each one, and none of them is left with a label that opens no
// topic (a tooltip over it and the card still on the previous topic), in
// the panels of each mode and of the scene.
TEST(HelpMode, EveryControlTheFrameRecordsIsAHelpTarget) {
  struct Case {
    const char* name;
    SelectionMode mode;
    bool scene_panel;
  };
  const Case cases[] = {{"object", SelectionMode::object, false}, {"face", SelectionMode::face, false},
                        {"edge", SelectionMode::edge, false},     {"vertex", SelectionMode::vertex, false},
                        {"paint", SelectionMode::paint, false},   {"scene", SelectionMode::scene, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessGui gui;
    UiState ui = starter_state();
    commit_after_each_frame(gui, ui);
    ui.view.preferences.animated_buttons = false;
    ui.view.scene_panel_open = c.scene_panel;
    set_selection_mode(writable_document(ui), c.mode);
    writable_document(ui).selection.object_ids = {writable_document(ui).model.objects[0].id};
    toggle_help_mode(ui, *gui.context());
    std::vector<HelpControl> controls;
    const auto layout = [&] {
      (void)show_frame(ui, FrameInputs{});
      if (auto state = read_help_state(*ImGui::GetCurrentContext())) controls = state->controls;
    };
    for (int i = 0; i < 3; ++i) gui.frame(layout);
    EXPECT_GT(controls.size(), 20u);
    for (const HelpControl& control : controls) {
      EXPECT_FALSE(control.topic.empty()) << "\"" << control.label << "\" opens no help topic";
    }
  }
}

TEST(VideoFeedback, TheThirtyThirdMarkDropsTheOldest) {
  UiState ui = starter_state();
  ui.view.preferences.video_feedback = true;
  std::vector<RawInputEvent> burst(33);
  for (int i = 0; i < 33; ++i) {
    burst[i].kind = RawInputEvent::Kind::pointer_button;
    burst[i].pressed = true;
    burst[i].x = static_cast<float>(i);
  }
  update_video_feedback(ui.view, frame_events_of(burst), 10.0);
  ASSERT_EQ(ui.view.video_feedback_marks.size(), 32u);
  EXPECT_EQ(ui.view.video_feedback_marks.front().pointer->x, 1.0f);
  EXPECT_EQ(ui.view.video_feedback_marks.back().pointer->x, 32.0f);
}

TEST(VideoFeedback, MarksExpireByKind) {
  std::vector<VideoFeedbackMark> marks = {
      {0.0, ImVec2(1, 1), {}}, {0.5, ImVec2(2, 2), {}}, {0.0, std::nullopt, "A"}, {0.3, std::nullopt, "B"}};
  expire_video_feedback(marks, 1.2);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].pointer->x, 2.0f);  // age 0.7 < 0.72
  EXPECT_EQ(marks[1].key_label, "B");    // age 0.9 < 1.2
  KeyPress press;
  press.key = U's';
  press.modifiers = held_modifiers(true, true, false, false);
  EXPECT_EQ(video_feedback_key_label(press), "\u2303\u21E7S");
}

// The frame that made a request was laid out before it was committed: the
// commit asks for one more frame so that the change is drawn (the gizmo
// after Create Clip waited for the pointer to move). The timeline's pose,
// handed over every frame, asks for none.
TEST(Repaint, ACommittedRequestAsksForTheFrameThatShowsIt) {
  HeadlessGui gui;
  UiState ui = starter_state();
  (void)take_repaint_request(*gui.context());
  ui.session.requests.push(request::CreateClip{});
  commit_requests(ui);
  EXPECT_TRUE(take_repaint_request(*gui.context()).has_value());
  ui.session.requests.push(request::TimelinePreview{});
  commit_requests(ui);
  EXPECT_FALSE(take_repaint_request(*gui.context()).has_value());
  commit_requests(ui);
  EXPECT_FALSE(take_repaint_request(*gui.context()).has_value());
}

// A modal's dimming moves only on frames that are drawn: frames are asked
// for until it is whole, and then no more.
TEST(Repaint, AModalsDimmingIsDrawnToTheEnd) {
  HeadlessGui gui;
  UiState ui = starter_state();
  bool reached_whole = false;
  for (int i = 0; i < 30; ++i) {
    float ratio = 0.0f;
    gui.frame([&] {
      (void)take_repaint_request(*ImGui::GetCurrentContext());
      ratio = GImGui->DimBgRatio;
      (void)show_frame(ui, FrameInputs{});
      if (i == 0) ImGui::OpenPopup("test-modal");
      if (ImGui::BeginPopupModal("test-modal", nullptr, ImGuiWindowFlags_NoTitleBar)) ImGui::EndPopup();
    });
    if (i == 0) continue;  // the modal opened after the frame's layout
    const bool asked = take_repaint_request(*gui.context()).has_value();
    if (ratio < 1.0f) {
      EXPECT_TRUE(asked) << "frame " << i << " dimmed to " << ratio;
    }
    reached_whole |= ratio >= 1.0f;
  }
  EXPECT_TRUE(reached_whole);
}

TEST(Playback, OnceClipAtItsEndRestartsAndRepaintsAtMost60PerSecond) {
  HeadlessGui gui;
  UiState ui = starter_state();
  commit_after_each_frame(gui, ui);
  TransformAnimationClip clip;
  clip.id = Uuid{{1}};
  clip.frame_rate = 120;
  clip.duration_frames = 90;
  clip.playback_mode = PlaybackMode::once;
  writable_document(ui).model.animation.clips.push_back(clip);
  ui.timeline.timeline_open = true;
  ui.timeline.playing = true;
  ui.timeline.target_clip = clip.id;
  ui.timeline.current_frame = 90;
  gui.frame([&] {
    (void)take_repaint_request(*ImGui::GetCurrentContext());
    advance_timeline_playback(ui.timeline, ui.document(), 5.0);
    EXPECT_EQ(ui.timeline.current_frame, 0);
    const auto delay = take_repaint_request(*ImGui::GetCurrentContext());
    ASSERT_TRUE(delay.has_value());
    EXPECT_NEAR(*delay, 1.0 / 60.0, 1e-9);
    advance_timeline_playback(ui.timeline, ui.document(), 5.5);
    EXPECT_EQ(ui.timeline.current_frame, 60);
    advance_timeline_playback(ui.timeline, ui.document(), 9.0);  // at its end: stops there
    EXPECT_EQ(ui.timeline.current_frame, 90);
    EXPECT_FALSE(ui.timeline.playing);
  });
  // A loop clip continues from the current frame.
  writable_document(ui).model.animation.clips[0].playback_mode = PlaybackMode::loop;
  ui.timeline.playing = true;
  ui.timeline.current_frame = 30;
  gui.frame([&] { advance_timeline_playback(ui.timeline, ui.document(), 1.0); });
  EXPECT_EQ(ui.timeline.current_frame, 30);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// The starter document's whole frame, laid out twice so that every window
// has found its place; `burst` holds the key events of the next frames.
struct StarterFrame {
  explicit StarterFrame(ImVec2 display = ImVec2(1440.0f, 900.0f)) : gui(display) {
    commit_after_each_frame(gui, ui);
    ui.view.preferences.animated_buttons = false;
    gui.frame(layout);
    gui.frame(layout);
  }
  HeadlessGui gui;
  UiState ui = starter_state();
  std::vector<RawInputEvent> burst;
  std::function<void()> layout = [this] {
    FrameInputs inputs;
    inputs.events = burst;
    (void)show_frame(ui, inputs);
  };
};

// The toolbar's right-hand buttons sit beside the framed groups: a click on
// the import/export button must reach it and open its menu.
TEST(FrameLayout, ToolbarButtonsBesideTheGroupsTakeClicks) {
  StarterFrame frame;
  HeadlessGui& gui = frame.gui;
  const auto& layout = frame.layout;
  const ImGuiWindow* toolbar = ImGui::FindWindowByName("rulka_top_toolbar");
  ASSERT_NE(toolbar, nullptr);
  const float right = toolbar->Pos.x + toolbar->Size.x - toolbar->WindowPadding.x;
  const float button = 32.0f + 8.0f;  // width and the theme's item spacing, near enough to land inside
  const ImVec2 interchange(right - 4.0f * button + 16.0f, toolbar->Pos.y + toolbar->Size.y * 0.5f);
  gui.input.mouse_pos = interchange;
  gui.frame(layout);
  const ImGuiContext& g = *gui.context();
  ASSERT_NE(g.HoveredWindow, nullptr);
  EXPECT_STREQ(g.HoveredWindow->Name, "rulka_top_toolbar");
  gui.click(interchange, layout);
  gui.frame(layout);
  const ImGuiWindow* menu = nullptr;
  for (const ImGuiPopupData& popup : g.OpenPopupStack) menu = popup.Window != nullptr ? popup.Window : menu;
  ASSERT_NE(menu, nullptr) << "the import/export menu opens";
  EXPECT_LE(menu->Pos.x + menu->Size.x, gui.context()->IO.DisplaySize.x) << "and stays on the screen";
}

// Every menu of the bar opens below it and stays on the screen, however
// many items it holds: a taller menu scrolls instead of covering the bar.
TEST(FrameLayout, BarMenusOpenBelowTheBar) {
  StarterFrame frame(ImVec2(1280.0f, 720.0f));
  HeadlessGui& gui = frame.gui;
  const auto& layout = frame.layout;
  const ImGuiWindow* bar = ImGui::FindWindowByName("rulka_menu_bar");
  ASSERT_NE(bar, nullptr);
  const ImGuiContext& g = *gui.context();
  gui.click(ImVec2(bar->Pos.x + 20.0f, bar->Pos.y + 10.0f), layout);  // on "File"
  gui.frame(layout);
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  ASSERT_NE(g.OpenPopupStack[0].Window, nullptr);
  const float menu_top = g.OpenPopupStack[0].Window->Pos.y;  // where a short menu opens
  EXPECT_GE(menu_top, bar->Pos.y + 10.0f);
  // With one menu open, the pointer opens each menu it passes; a menu's
  // size settles a frame or two after it opens.
  std::map<ImGuiID, ImRect> menus;
  for (float x = bar->Pos.x + 20.0f; x < bar->Pos.x + 600.0f; x += 8.0f) {
    gui.input.mouse_pos = ImVec2(x, bar->Pos.y + 10.0f);
    for (int i = 0; i < 3; ++i) gui.frame(layout);
    if (g.OpenPopupStack.Size == 0 || g.OpenPopupStack[0].Window == nullptr) continue;
    // The bar's menus share one window; each is its own popup.
    menus[g.OpenPopupStack[0].PopupId] = g.OpenPopupStack[0].Window->Rect();
  }
  for (const auto& [id, menu] : menus) {
    SCOPED_TRACE(id);
    EXPECT_EQ(menu.Min.y, menu_top);
    EXPECT_LE(menu.Max.y, g.IO.DisplaySize.y);
  }
  EXPECT_EQ(menus.size(), 6u) << "File, Edit, Interface, Mode, Actions, Grid";
}

// Escape closes the menu on top before it reaches the tool; the next one
// leaves the tool, as before.
TEST(FrameLayout, EscapeClosesAnOpenMenuFirst) {
  StarterFrame frame;
  HeadlessGui& gui = frame.gui;
  UiState& ui = frame.ui;
  const auto& layout = frame.layout;
  writable_document(ui).active_tool = CommandId::push_pull;
  const ImGuiWindow* bar = ImGui::FindWindowByName("rulka_menu_bar");
  ASSERT_NE(bar, nullptr);
  const ImGuiContext& g = *gui.context();
  gui.click(ImVec2(bar->Pos.x + 20.0f, bar->Pos.y + 10.0f), layout);  // on "File"
  gui.frame(layout);
  ASSERT_EQ(g.OpenPopupStack.Size, 1) << "the menu opens";
  RawInputEvent escape;
  escape.kind = RawInputEvent::Kind::key;
  escape.keycode = 27;
  escape.pressed = true;
  const auto press_escape = [&] {
    frame.burst = {escape};
    gui.frame(layout);
    frame.burst.clear();
    gui.frame(layout);
  };
  press_escape();
  EXPECT_EQ(g.OpenPopupStack.Size, 0);
  EXPECT_EQ(ui.document().active_tool, CommandId::push_pull);
  press_escape();
  EXPECT_EQ(ui.document().active_tool, CommandId::move);
}

// A key as the shell hands it over: ImGui sees it held for one frame, and
// the frame's key list holds its press; `typed` arrives with it as text.
void press_key(StarterFrame& frame, ImGuiKey imgui_key, int keycode, std::u32string typed = {}) {
  RawInputEvent press;
  press.kind = RawInputEvent::Kind::key;
  press.keycode = keycode;
  press.scancode = imgui_key;
  press.pressed = true;
  frame.gui.input.keys_down[static_cast<std::size_t>(imgui_key)] = true;
  frame.gui.input.text = std::move(typed);
  frame.burst = {press};
  frame.gui.frame(frame.layout);
  frame.gui.input.keys_down[static_cast<std::size_t>(imgui_key)] = false;
  frame.burst.clear();
  frame.gui.frame(frame.layout);
}

// Letters typed one frame each, the way the shell hands typing over.
void type_letters(StarterFrame& frame, std::string_view letters) {
  for (const char c : letters) {
    const int lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    press_key(frame, ImGuiKey_A, lower, std::u32string(1, static_cast<char32_t>(c)));
  }
}

// The outliner's rename field of the starter box holds the keyboard, with
// the pointer resting on the viewport, where single keys are shortcuts.
void start_rename_over_the_viewport(StarterFrame& frame) {
  UiState& ui = frame.ui;
  set_selection_mode(writable_document(ui), SelectionMode::scene);
  const SceneObject& box = ui.document().model.objects.front();
  ui.view.outliner_rename = OutlinerRename{box.id, box.name};
  ui.view.outliner_rename_focus = true;
  frame.gui.input.mouse_pos = ImVec2(500.0f, 500.0f);
  for (int i = 0; i < 4; ++i) frame.gui.frame(frame.layout);
}

// Escape in the rename field belongs to the field: it cancels the rename,
// the old name stays and nothing commits, neither then nor on a later
// click; the tool stays. Enter commits what was typed.
TEST(FrameLayout, EscapeCancelsTheOutlinerRenameAndEnterCommitsIt) {
  StarterFrame frame;
  UiState& ui = frame.ui;
  HeadlessGui& gui = frame.gui;
  start_rename_over_the_viewport(frame);
  ASSERT_TRUE(gui.context()->IO.WantTextInput) << "the rename field has the keyboard";
  writable_document(ui).active_tool = CommandId::lathe;
  const std::size_t objects = ui.document().model.objects.size();
  type_letters(frame, "Vase");
  EXPECT_EQ(ui.document().model.objects.size(), objects) << "V reached no shortcut";
  EXPECT_EQ(ui.document().active_tool, CommandId::lathe) << "nor did S or E";

  press_key(frame, ImGuiKey_Escape, 27);
  gui.frame(frame.layout);
  EXPECT_FALSE(ui.view.outliner_rename);
  EXPECT_FALSE(gui.context()->IO.WantTextInput);
  EXPECT_EQ(ui.document().active_tool, CommandId::lathe) << "Escape was the field's";
  gui.click(ImVec2(500.0f, 500.0f), frame.layout);
  gui.frame(frame.layout);
  EXPECT_EQ(ui.document().model.objects.front().name, "Box");
  EXPECT_TRUE(ui.document().undo_stack.empty());

  start_rename_over_the_viewport(frame);
  ASSERT_TRUE(gui.context()->IO.WantTextInput);
  press_key(frame, ImGuiKey_Backspace, 8);
  press_key(frame, ImGuiKey_Backspace, 8);
  press_key(frame, ImGuiKey_Backspace, 8);
  type_letters(frame, "Vase");
  press_key(frame, ImGuiKey_Enter, 13);
  EXPECT_FALSE(ui.view.outliner_rename);
  EXPECT_EQ(ui.document().model.objects.front().name, "Vase");
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
}

// Tab over the viewport turns the studio on and does nothing else: the
// sidebar, clicked last, keeps no field that Tab would have moved the
// keyboard into, and the next digit typed moves nothing.
TEST(FrameLayout, TabOverTheViewportMovesNoFocusIntoThePanels) {
  StarterFrame frame;
  UiState& ui = frame.ui;
  HeadlessGui& gui = frame.gui;
  ui.view.transform_details_open = true;
  gui.frame(frame.layout);
  // A click on the sidebar's caption: the sidebar is the window ImGui's Tab
  // walks.
  gui.click(ImVec2(1290.0f, 100.0f), frame.layout);
  ASSERT_NE(gui.context()->NavWindow, nullptr);
  ASSERT_STREQ(gui.context()->NavWindow->Name, "rulka_right_sidebar");
  gui.input.mouse_pos = ImVec2(500.0f, 500.0f);
  for (int i = 0; i < 2; ++i) gui.frame(frame.layout);
  ASSERT_TRUE(ui.view.viewport_keyboard);
  const bool studio = ui.document().model.render_settings.is_studio_renderer_enabled;

  press_key(frame, ImGuiKey_Tab, '\t');
  gui.frame(frame.layout);
  EXPECT_NE(ui.document().model.render_settings.is_studio_renderer_enabled, studio);
  EXPECT_EQ(gui.context()->ActiveId, 0u) << "no field took the keyboard";
  EXPECT_FALSE(gui.context()->IO.WantTextInput);

  const Vector3 position = ui.document().model.objects.front().transform.position;
  press_key(frame, ImGuiKey_A, '5', U"5");
  gui.click(ImVec2(500.0f, 500.0f), frame.layout);
  gui.frame(frame.layout);
  EXPECT_EQ(ui.document().model.objects.front().transform.position, position);
}

// Recent file names are text: "##" is no id separator and "%" no format,
// and each entry opens its own file.
TEST(RecentMenu, NamesWithHashesAndPercentSignsAreDrawnAsWritten) {
  UiState ui = starter_state();
  const std::vector<std::filesystem::path> files{"/tmp/a##b.astevarulka", "/tmp/100%d %s.astevarulka"};
  set_recent_projects(ui, false, files);
  HeadlessGui gui;
  std::string text;
  ImVec2 first{};
  float pitch = 0.0f;
  const auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("recent", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    first = ImGui::GetCursorScreenPos();
    pitch = ImGui::GetTextLineHeightWithSpacing();
    ImGui::LogToBuffer();
    show_recent_menu(ui.session.recent_projects, ui.shell, ui.localizer);
    text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::End();
  };
  gui.frame(body);
  EXPECT_NE(text.find("a##b.astevarulka"), std::string::npos) << text;
  EXPECT_NE(text.find("100%d %s.astevarulka"), std::string::npos) << text;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ui.shell.items.clear();
    gui.click(ImVec2(first.x + 4.0f, first.y + pitch * (static_cast<float>(i) + 0.5f)), body);
    ASSERT_TRUE(queued<FileCommand>(ui.shell).has_value()) << i;
    EXPECT_EQ(queued<FileCommand>(ui.shell)->kind, FileCommandKind::OpenPath);
    EXPECT_EQ(queued<FileCommand>(ui.shell)->path, files[i]);
  }
}

// A long file name is cut with an ellipsis, so the submenu stays narrow
// instead of growing across the window over the File menu; the tooltip has
// the whole path.
TEST(RecentMenu, ALongNameIsCutSoTheMenuStaysNarrow) {
  UiState ui = starter_state();
  const std::string name = std::string(300, 'n') + ".astevarulka";
  set_recent_projects(ui, false, {std::filesystem::path("/tmp") / name});
  HeadlessGui gui;
  std::string text;
  float width = 0.0f;
  const auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("recent", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::LogToBuffer();
    show_recent_menu(ui.session.recent_projects, ui.shell, ui.localizer);
    text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    width = ImGui::GetWindowWidth();
    ImGui::End();
  };
  for (int i = 0; i < 3; ++i) gui.frame(body);
  EXPECT_EQ(text.find(name), std::string::npos);
  EXPECT_NE(text.find("nnnn\u2026"), std::string::npos) << text;
  EXPECT_LT(width, 420.0f);
}

// The menus of the bar have room above their first and below their last
// entry: they took the bar's own padding, one point high.
TEST(MenuBar, MenusOpenWithPaddingOfTheirOwn) {
  UiState ui = starter_state();
  HeadlessGui gui;
  commit_after_each_frame(gui, ui);
  const auto body = [&] { (void)show_frame(ui, FrameInputs{}); };
  gui.frame(body);
  gui.click(ImVec2(20.0f, kMenuBarHeight * 0.5f), body);  // File
  const ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->Active || menu->WasActive);
  EXPECT_EQ(menu->WindowPadding.y, 6.0f);
}

// Dear ImGui indexes a window's vertices in 16 bits and writes one quad per
// character of a line, clipped or not: a name from a file may be any length,
// so every page that shows one must draw it shortened.
TEST(FrameLayout, NamesOfAnyLengthDrawOnEveryPage) {
  const std::string long_name(100000, 'W');
  ProjectModel model = new_document();
  model.objects[0].name = long_name;
  if (!model.materials.empty()) model.materials[0].name = long_name;
  for (SceneLayer& layer : model.layers) layer.name = long_name;
  TransformAnimationClip clip;
  clip.id = new_uuid();
  clip.name = long_name;
  model.animation.clips.push_back(clip);
  struct Page {
    const char* name;
    SelectionMode mode;
    bool scene, uv, library, timeline;
  };
  const Page pages[] = {
      {"object", SelectionMode::object, false, false, false, true},
      {"scene", SelectionMode::scene, true, false, false, true},
      {"face", SelectionMode::face, false, false, false, false},
      {"paint", SelectionMode::paint, false, false, false, false},
      {"uv", SelectionMode::object, false, true, false, false},
      {"library", SelectionMode::object, false, false, true, false},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    UiState ui = UiState::create(model);
    writable_document(ui).selection.mode = page.mode;
    writable_document(ui).selection.object_ids = {model.objects[0].id};
    writable_document(ui).selection.active_object_id = model.objects[0].id;
    ui.view.scene_panel_open = page.scene;
    ui.view.uv_tools_open = page.uv;
    ui.library.library_open = page.library;
    ui.timeline.timeline_open = page.timeline;
    ui.timeline.target_clip = clip.id;
    ui.view.outliner_rename = OutlinerRename{model.objects[0].id, long_name};
    HeadlessGui gui;
    for (int i = 0; i < 3; ++i) gui.frame([&] { (void)show_frame(ui, FrameInputs{}); });
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
