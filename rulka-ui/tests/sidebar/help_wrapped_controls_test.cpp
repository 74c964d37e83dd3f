// Controls explained by their sections: in help mode the same controls,
// drawn inert inside the section's help target.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <limits>

#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/sidebar/node_inspector.hpp"
#include "rulka/ui/sidebar/paint_hud.hpp"
#include "rulka/ui/sidebar/scene_rows.hpp"
#include "rulka/ui/timeline/timeline_panel.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::mark;
using testing::object_id;
using testing::SidebarHarness;
using testing::state_with;

// Every ordered comparison with NaN is false, so a limit written as plain comparisons can let it
// through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Draws `section` once to learn its rectangle (the last item after a
// wrapped section is its help target), then clicks its middle with help
// mode on. Returns the topic asked for.
std::optional<std::string> help_click(SidebarHarness& harness, const std::function<void()>& section) {
  // Filled by the first frame and used to aim the click. The click position is computed before the
  // click's own frames run, so their rewriting of these values does not move it.
  ImVec2 min{}, max{};
  auto layout = [&] {
    publish_help_state(*harness.gui.context(), true, nullptr);
    section();
    // Must follow the section directly: ImGui reports the rectangle of the last item submitted,
    // and another item in between would shift the click.
    min = ImGui::GetItemRectMin();
    max = ImGui::GetItemRectMax();
  };
  harness.frame(layout);
  std::optional<std::string> topic;
  harness.click(ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), [&] {
    layout();
    // Keeps the last topic received, so later frames of the click that bring no request do not
    // erase it.
    if (auto taken = take_help_request(*harness.gui.context())) topic = taken;
  });
  return topic;
}

TEST(HelpWrappedControls, ClickInHelpModeAsksForTheSectionTopicAndEditsNothing) {
  UiState ui = state_with(ProjectModel{});
  const Localizer& localizer = ui.localizer;
  float fov = 50.0f;
  float intensity = 2.0f;
  Vector3 color{0.25f, 0.5f, 1.0f};
  int interpolation = 1;
  std::array<float, 3> key{1.0f, 2.0f, 3.0f};
  std::int64_t frame = 40;
  bool preview = false;
  const Vector3 color_before = color;
  const std::vector<SceneCameraEntry> cameras{{object_id(7), "Cam %s"}};
  // Already holds a camera while remembered is empty, so both a cleared choice and a newly stored
  // one would show in the final checks.
  std::optional<Uuid> view_choice = object_id(7);
  std::optional<Uuid> remembered;
  const std::int64_t low = 0;
  const std::int64_t high = 100;

  struct Case {
    std::string topic;
    std::function<void()> section;
  };
  // The lambdas capture the locals by reference. An edit that slips through in one case therefore
  // stays visible until the checks after the loop.
  const std::vector<Case> cases{
      {"scene-optics", [&] { (void)show_scene_property_slider(localizer, "fov", fov, 1.0f, 179.0f); }},
      {"scene-light", [&] { (void)show_scene_property_slider(localizer, "intensity", intensity, 0.0f, 100.0f); }},
      {"scene-light", [&] { (void)show_light_color(localizer, color); }},
      {"scene-view", [&] { show_view_camera_arrow(object_id(7), view_choice, remembered, localizer, cameras); }},
      // The kinds of control the timeline and the renderer options wrap.
      {"timeline-interpolation",
       [&] {
         (void)show_with_help("timeline-interpolation", [&] {
           // The width applies to the next item submitted, so it has to be set inside the wrapped
           // lambda, right before the combo.
           ImGui::SetNextItemWidth(124.0f);
           // ImGui reads the entries as strings separated by null characters and stops at an empty
           // one; the literal's own terminator supplies that end. Index 1 is Linear.
           return ImGui::Combo("##interp", &interpolation, "Stepped\0Linear\0Ease\0");
         });
       }},
      {"timeline-timelineKey",
       [&] {
         (void)show_with_help("timeline-timelineKey",
                              [&] { return ImGui::DragFloat3("##value", key.data(), 0.01f, 0.0f, 0.0f, "%.3f"); });
       }},
      {"timeline-timelineScrubber",
       [&] {
         (void)show_with_help("timeline-timelineScrubber", [&] {
           // The slider reads the value and both limits through untyped pointers, so all three
           // must be 64-bit integers to match ImGuiDataType_S64.
           return ImGui::SliderScalar("##timeline_frame", ImGuiDataType_S64, &frame, &low, &high, "%lld");
         });
       }},
      {"diffusePathPreview",
       [&] { (void)show_with_help("diffusePathPreview", [&] { return add_checkbox("##trace_preview", &preview); }); }},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case keeps hover, focus and open popups of one control from
    // affecting the next.
    SidebarHarness harness;
    commit_after_each_frame(harness.gui, ui);
    EXPECT_EQ(help_click(harness, c.section), c.topic);
  }
  // Every value must still equal its starting one: the clicks landed in the middle of the
  // controls, where a live slider or checkbox would have reacted.
  EXPECT_EQ(fov, 50.0f);
  EXPECT_EQ(intensity, 2.0f);
  EXPECT_EQ(color.x, color_before.x);
  EXPECT_EQ(color.z, color_before.z);
  EXPECT_EQ(interpolation, 1);
  EXPECT_EQ(key, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(frame, 40);
  EXPECT_FALSE(preview);
  EXPECT_EQ(view_choice, object_id(7));
  EXPECT_FALSE(remembered);
}

TEST(HelpWrappedControls, ViewCameraArrowOpensItsMenuOutsideHelpMode) {
  UiState ui = state_with(ProjectModel{});
  const std::vector<SceneCameraEntry> cameras{{object_id(7), "Cam"}};
  std::optional<Uuid> choice;
  std::optional<Uuid> remembered;
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  ImVec2 min{}, max{};
  bool open = false;
  auto layout = [&] {
    show_view_camera_arrow(std::nullopt, choice, remembered, ui.localizer, cameras);
    // Asked right after the arrow is drawn, at the same ID stack level, because popup names are
    // hashed together with that stack.
    open = ImGui::IsPopupOpen("scene-view-menu");
    // The rectangle is recorded while the menu is closed. Once it is open, the last item need no
    // longer be the arrow.
    if (!open) {
      min = ImGui::GetItemRectMin();
      max = ImGui::GetItemRectMax();
    }
  };
  harness.frame(layout);
  EXPECT_FALSE(open);
  harness.click(ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), layout);
  EXPECT_TRUE(open);
  EXPECT_FALSE(choice) << "opening the menu chooses nothing";
}

// Presses and drags across an inert region move nothing.
TEST(HelpWrappedControls, AnInertRegionKeepsItsControlsStill) {
  std::int64_t frame = 40;
  const std::int64_t low = 0;
  const std::int64_t high = 100;
  float size = 16.0f;
  bool preview = false;
  SidebarHarness harness;
  auto layout = [&] {
    // Acts as a scope guard and needs its name: an unnamed temporary would be destroyed at the end
    // of this statement, before the three controls are drawn.
    const InertRegion inert;
    (void)ImGui::SliderScalar("##timeline_frame", ImGuiDataType_S64, &frame, &low, &high, "%lld");
    (void)ImGui::SliderFloat("##paint-brush-size", &size, 1.0f, 128.0f, "");
    (void)add_checkbox("##trace_preview", &preview);
  };
  harness.frame(layout);
  // Sweeps y from 4 to 76 in steps of 6, so the presses cover the stacked controls without knowing
  // their exact positions.
  for (float y = 4.0f; y < 80.0f; y += 6.0f) {
    harness.gui.input.mouse_pos = ImVec2(20.0f, y);
    harness.gui.input.mouse_down[0] = true;
    harness.frame(layout);
    // The move comes in a frame after the press, since a slider first has to become active before
    // it can follow a drag from x 20 to 280.
    harness.gui.input.mouse_pos = ImVec2(280.0f, y);
    harness.frame(layout);
    // The release gets its own frame, so the next pass starts with a new press instead of
    // continuing this drag.
    harness.gui.input.mouse_down[0] = false;
    harness.frame(layout);
  }
  EXPECT_EQ(frame, 40);
  EXPECT_EQ(size, 16.0f);
  EXPECT_FALSE(preview);
}

// Help mode draws the control itself, not a copy: the same widgets, inert,
// and a default result whatever the control returned.
TEST(HelpWrappedControls, HelpModeDrawsTheSameControlInertAndReportsNothing) {
  for (const bool help : {false, true}) {
    SidebarHarness harness;
    int drawn = 0;
    bool disabled_inside = false;
    std::optional<int> result;
    harness.frame([&] {
      publish_help_state(*harness.gui.context(), help, nullptr);
      // The lambda runs in both modes and returns 7 each time; in help mode the wrapper drops that
      // and gives back an empty optional.
      result = show_with_help("timeline-keyFrame", [&]() -> std::optional<int> {
        ++drawn;
        // Read inside the lambda, while the wrapper's disabled state is in force; after the call
        // the flag would say nothing about the control.
        disabled_inside = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
        (void)ImGui::Button("##key_frame");
        return 7;
      });
    });
    EXPECT_EQ(drawn, 1) << help;
    EXPECT_EQ(disabled_inside, help);
    EXPECT_EQ(result, help ? std::nullopt : std::optional<int>(7));
  }
}

TEST(HelpWrappedControls, InspectorInHelpModeDrawsHostileLightWithoutChanges) {
  // The light has a NaN color channel, one above 1, a negative one and a NaN range, and its
  // object's name holds format conversions. Drawing must not write corrected values back into the
  // document.
  ProjectModel model;
  SceneObject lamp = testing::make_object(1, "%s%n ##x", false);
  SceneComponents components;
  SceneLight light;
  light.kind = SceneLightKind::spot;
  light.color = Vector3{kNaN, 2.0f, -1.0f};
  light.range = kNaN;
  light.intensity = 10.0f;
  components.light = light;
  lamp.components = components;
  model.objects.push_back(lamp);
  UiState ui = state_with(std::move(model));
  // The inspector draws the selected object, so the lamp has to be selected. The mark is taken
  // after this, so that the selection itself does not count as a change.
  select_object(writable_document(ui), object_id(1));
  const DocumentMark before = mark(writable_document(ui));
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  for (const bool help : {false, true}) {
    // The pointer passes over the rows from y 10 to 370 with no button down, so any difference in
    // the mark comes from drawing or hovering.
    for (float y = 10.0f; y < 400.0f; y += 40.0f) {
      harness.gui.input.mouse_pos = ImVec2(200.0f, y);
      harness.frame([&] {
        publish_help_state(*harness.gui.context(), help, nullptr);
        show_scene_node_inspector(ui.session.render_settings, ui.timeline, panel_context(ui));
      });
    }
  }
  EXPECT_EQ(mark(ui.document()), before);
}

TEST(SceneMenuButton, InsideAMenuItIsASubmenuEntry) {
  UiState ui = state_with(ProjectModel{});
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  bool open_outer = true;
  std::optional<MenuButton> seen;
  ImVec2 center{};
  auto layout = [&] {
    // Opens the outer popup in the first frame alone. Asking again every frame could reopen it and
    // disturb the submenu under test.
    if (open_outer) ImGui::OpenPopup("outer-menu");
    open_outer = false;
    if (ImGui::BeginPopup("outer-menu")) {
      const MenuButton button = begin_menu_button("Add##scene-node-add", "scene-node-add-menu");
      seen = button;
      // The center is copied just when the button was drawn, so a skipped frame keeps the last
      // good click position.
      if (button.drawn) center = button.center;
      if (button.open) show_scene_add_menu(panel_context(ui));
      // Takes the value returned by begin and is called whether or not the menu opened; only the
      // contents depend on button.open.
      end_menu_button(button);
      ImGui::EndPopup();
    }
  };
  harness.frame(layout);
  // A popup that sizes itself is hidden in its first frame while ImGui measures it, so a second
  // frame is needed before the center can be clicked.
  harness.frame(layout);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->in_menu);
  EXPECT_FALSE(seen->open);
  harness.click(center, layout);
  harness.frame(layout);
  EXPECT_TRUE(seen->open) << "the entry opens its submenu";
  // The two entries are the outer menu and the submenu above it, so opening the entry did not
  // close its parent.
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 2) << "nested in the outer menu, not a popup of its own";

  // The same call outside any popup must report that it is not in a menu and still open on a
  // click.
  std::optional<MenuButton> plain;
  auto outside = [&] {
    plain = begin_menu_button("Add##scene-node-add", "scene-node-add-menu");
    if (plain->drawn) center = plain->center;
    end_menu_button(*plain);
  };
  SidebarHarness second;
  // This frame has to run before the click, because it replaces the center measured in the outer
  // menu.
  second.frame(outside);
  EXPECT_FALSE(plain->in_menu);
  second.click(center, outside);
  second.frame(outside);
  EXPECT_TRUE(plain->open);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// One object with a 90-frame clip keyed at 0, 45 and 90; the middle key selected.
UiState keyed_state() {
  ProjectModel model = new_document();
  model.objects.resize(1);
  UiState ui = UiState::create(std::move(model));
  // The id is read from the document held by the state, so the selection and the clip's track
  // refer to the object that is really there.
  const Uuid object = writable_document(ui).model.objects[0].id;
  select_object(writable_document(ui), object);
  TransformAnimationClip clip = new_animation_clip("%s ## Walk");
  for (const std::int32_t frame : {0, 45, 90}) {
    (void)set_transform_key(clip, object, TransformChannel::position, frame, Vector3{}, KeyInterpolation::linear);
  }
  // The clip is copied into the document. The selected key's id is therefore looked up in that
  // copy, where index 1 is the key at frame 45.
  writable_document(ui).model.animation.clips.push_back(clip);
  ui.timeline.timeline_open = true;
  // Runs once the object is selected and the clip is stored. The selected key and current frame
  // are set afterwards, so nothing the sync writes can replace them.
  sync_timeline_to_selection(ui.timeline, ui.document());
  ui.timeline.selected_keys = {writable_document(ui).model.animation.clips[0].tracks[0].position_keys[1].id};
  // Frame 20 lies on none of the keys at 0, 45 and 90, so a jump to a key or a moved scrubber
  // changes the value.
  ui.timeline.current_frame = 20;
  return ui;
}

TEST(HelpWrappedControls, TimelineInHelpModeChangesNothingAndItsScrubberAsksForItsTopic) {
  UiState ui = keyed_state();
  const DocumentMark before = mark(writable_document(ui));
  // The timeline is given its own rectangle, 986 wide and 600 high, so this test uses the plain
  // headless GUI instead of the sidebar harness.
  const ScreenRect panel{ImVec2(0.0f, 300.0f), ImVec2(986.0f, 900.0f)};
  HeadlessGui gui;
  commit_after_each_frame(gui, ui);
  bool help = true;
  auto layout = [&] {
    // The flag is captured by reference: changing help below switches the mode of this same
    // layout.
    publish_help_state(*gui.context(), help, nullptr);
    (void)show_timeline_window(ui.timeline, panel_context(ui), panel);
    (void)take_help_request(*gui.context());
  };
  // Hovers at five heights in the panel with no button down; in help mode that must leave the
  // document as it was.
  for (float y : {320.0f, 420.0f, 520.0f, 620.0f, 720.0f}) {
    gui.input.mouse_pos = ImVec2(120.0f, y);
    gui.frame(layout);
  }
  EXPECT_EQ(mark(ui.document()), before);

  // Where the scrubber is, found outside help mode.
  help = false;
  std::optional<ImVec2> scrubber;
  // Starts just below the panel's top edge at 300 and moves down in steps of 3 until the scrubber
  // is the hovered item.
  for (float y = 302.0f; y < 420.0f && !scrubber; y += 3.0f) {
    gui.input.mouse_pos = ImVec2(900.0f, y);
    gui.frame(layout);
    const ImGuiWindow* window = ImGui::FindWindowByName("rulka_timeline");
    // The ID is computed from the timeline window itself, because no window is current between
    // frames. The lookup can return null, so that is tested first; GetID is not const, hence the
    // cast.
    if (window != nullptr && GImGui->HoveredId == const_cast<ImGuiWindow*>(window)->GetID("##timeline_frame")) {
      scrubber = gui.input.mouse_pos;
    }
  }
  ASSERT_TRUE(scrubber);
  help = true;
  std::optional<std::string> topic;
  // Clicks the position found outside help mode, now with help on, so the topic must come from the
  // help target covering the scrubber.
  gui.click(*scrubber, [&] {
    publish_help_state(*gui.context(), true, nullptr);
    (void)show_timeline_window(ui.timeline, panel_context(ui), panel);
    if (auto taken = take_help_request(*gui.context())) topic = taken;
  });
  EXPECT_EQ(topic, "timeline-timelineScrubber");
  // A live scrubber pressed at x 900 would have set another frame, so 20 shows that the click
  // asked for help and did not scrub.
  EXPECT_EQ(ui.timeline.current_frame, 20);
  EXPECT_EQ(mark(ui.document()), before);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
