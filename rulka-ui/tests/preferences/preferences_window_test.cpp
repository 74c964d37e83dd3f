/*
 * Exercises the preferences body, its scroll area and the toolbar button that opens it, using
 * simulated pointer input on headless frames. Most tests work out the ImGui id of an item, sweep
 * the pointer until HoveredId matches, and click at that spot. Changes to the document go through
 * the step registered with commit_after_each_frame, so marks and undo depths show how many steps
 * an action made. Interface flags and the picture being dragged live outside the document and are
 * checked on their own.
 */
#include "rulka/ui/preferences/preferences_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/shell/toolbar.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Shared by the window's placement and the pointer positions, so that offsets such as kLeft +
// kWidth - 20 stay measured from the window's edges.
constexpr float kLeft = 20.0f;
constexpr float kWidth = 260.0f;

// The preferences body in a plain window at (20, 0), as tall as the screen.
struct PreferencesHarness {
  HeadlessGui gui;
  UiState ui;
  // Captures this, so the harness must stay where it was built: a copy's layout would still draw
  // the first one's state.
  std::function<void()> layout;

  explicit PreferencesHarness(ProjectModel model = new_document()) : ui(UiState::create(std::move(model))) {
    commit_after_each_frame(gui, ui);
    // Set before the first frame, so that the layout is measured with the theme's sizes and fonts
    // from the start.
    apply_ui_theme(*gui.context(), gui.fonts());
    layout = [this] {
      ImGui::SetNextWindowPos(ImVec2(kLeft, 0.0f));
      ImGui::SetNextWindowSize(ImVec2(kWidth, 900.0f));
      ImGui::Begin("preferences probe", nullptr,
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
      show_preferences(ui.view.preferences, ui.session.pending_reference_image, ui.shell, panel_context(ui));
      ImGui::End();
    };
    // ImGui finds the hovered window from what earlier frames laid out, and FindWindowByName
    // returns null until the window has begun once. Two frames here let tests look up ids and
    // hover at once.
    gui.frame(layout);
    gui.frame(layout);
  }

  // The id the window gives an item of the body, as ImGui derives it.
  ImGuiID item_id(const std::string& scope, const char* name) {
    // An empty scope hashes the name directly under the window. Otherwise the scope's id becomes
    // the seed for the name, which matches an item drawn inside PushID(scope).
    ImGuiWindow* window = ImGui::FindWindowByName("preferences probe");
    if (scope.empty()) return window->GetID(name);
    const ImGuiID seed = window->GetID(scope.c_str());
    return ImHashStr(name, 0, seed);
  }

  // Walks the pointer down the body at `x` until the item is hovered.
  std::optional<ImVec2> find(ImGuiID id, float x) {
    // One frame is drawn per 3 px step, because HoveredId is only known after drawing. On success
    // the pointer is left on the item, and the returned point is one that really hovered it.
    for (float y = 2.0f; y < 900.0f; y += 3.0f) {
      gui.input.mouse_pos = ImVec2(x, y);
      gui.frame(layout);
      if (gui.context()->HoveredId == id) return ImVec2(x, y);
    }
    return std::nullopt;
  }
};

// Equal marks mean no new revision, the same content and no added undo step. Content is compared
// by hash because NaN is unequal to itself: comparing floats would report a change in an untouched
// model.
struct DocumentMark {
  std::uint64_t revision = 0;
  std::uint64_t hash = 0;
  std::size_t undo = 0;
  friend bool operator==(const DocumentMark&, const DocumentMark&) = default;
};
DocumentMark mark(const Document& document) {
  return {document.revision, format::project_hash(document.model), document.undo_stack.size()};
}

ProjectModel with_reference_image(float opacity = 0.55f) {
  ProjectModel model = new_document();
  ReferenceImageOverlay overlay = new_reference_image_overlay("plan.png", {1, 2, 3, 4});
  overlay.opacity = opacity;
  // Placed in the model before a document exists, so having a picture costs no undo step.
  model.reference_image = overlay;
  return model;
}

// Pointers to members let one loop save and compare the flags. Positions in this array double as
// indices into the saved values, so a flag used in a ToggleCase must be listed here.
bool InterfacePreferences::*const kFlags[] = {
    &InterfacePreferences::animated_buttons, &InterfacePreferences::viewport_info,
    &InterfacePreferences::component_xray, &InterfacePreferences::show_pivots, &InterfacePreferences::video_feedback};

// One row to click. name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores; label_id is the key of the translated label.
struct ToggleCase {
  const char* name;
  const char* label_id;
  bool InterfacePreferences::*flag;
  bool on_switch;  // click the switch at the right end, else the label
};

class PreferencesToggleRows : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(PreferencesToggleRows, ClickAnywhereOnTheRowFlipsOnlyItsFlag) {
  const ToggleCase& c = GetParam();
  PreferencesHarness h;
  const Localizer& localizer = h.ui.localizer;
  const DocumentMark before = mark(writable_document(h.ui));
  std::vector<bool> flags;
  for (bool InterfacePreferences::*f : kFlags) flags.push_back(h.ui.view.preferences.*f);

  // The switch is tried at x = 20 + 260 - 20 = 260 and the label at x = 20 + 15 = 35; both must
  // hit the same row-wide item.
  const float x = c.on_switch ? kLeft + kWidth - 20.0f : kLeft + 15.0f;
  // The rows share the item name "##toggle_row", so the translated label is the scope that tells
  // them apart.
  const std::optional<ImVec2> at = h.find(h.item_id(tr(localizer, c.label_id), "##toggle_row"), x);
  ASSERT_TRUE(at.has_value());
  h.gui.click(*at, h.layout);
  // One more frame after the click, so that a commit caused by the flip would be in the document
  // before the marks are compared.
  h.gui.frame(h.layout);

  for (std::size_t i = 0; i < std::size(kFlags); ++i) {
    // Only the clicked flag may be inverted; the others must equal their saved values, which
    // catches a row wired to the wrong flag.
    EXPECT_EQ(h.ui.view.preferences.*kFlags[i], kFlags[i] == c.flag ? !flags[i] : flags[i]) << i;
  }
  EXPECT_EQ(mark(h.ui.document()), before);
  // Flipped back by a second click.
  h.gui.click(*at, h.layout);
  // The flag's position in kFlags gives the index of its saved value.
  EXPECT_EQ(
      h.ui.view.preferences.*c.flag,
      flags[static_cast<std::size_t>(std::find(std::begin(kFlags), std::end(kFlags), c.flag) - std::begin(kFlags))]);
}

// The cases alternate between label and switch, so both ends of a row are covered without running
// each flag twice.
INSTANTIATE_TEST_SUITE_P(
    Rows, PreferencesToggleRows,
    ::testing::Values(
        ToggleCase{"animated_label", "menu-animated-buttons", &InterfacePreferences::animated_buttons, false},
        ToggleCase{"viewport_info_switch", "menu-viewport-info", &InterfacePreferences::viewport_info, true},
        ToggleCase{"xray_label", "preferences-xray", &InterfacePreferences::component_xray, false},
        ToggleCase{"pivots_switch", "preferences-pivots", &InterfacePreferences::show_pivots, true},
        ToggleCase{"video_label", "menu-video-feedback", &InterfacePreferences::video_feedback, false}),
    [](const ::testing::TestParamInfo<ToggleCase>& param_info) { return param_info.param.name; });

TEST(PreferencesWindow, SwitchTrackTurnsAccentWhenSet) {
  HeadlessGui gui;
  apply_ui_theme(*gui.context(), gui.fonts());
  bool flag = false;
  const auto layout = [&] {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(300.0f, 100.0f));
    ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
    (void)toggle_row(flag, "Row");
    ImGui::End();
  };
  // Counts the vertices with exactly this color in the latest frame's draw lists, so it must be
  // called after the frame it is meant to judge. This works because the row is the only item in
  // the window.
  const auto count = [&](ImU32 color) {
    int n = 0;
    const ImDrawData* data = gui.draw_data();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == color ? 1 : 0;
    }
    return n;
  };
  gui.frame(layout);
  EXPECT_EQ(count(kAccentColor), 0);
  EXPECT_GT(count(IM_COL32(70, 70, 70, 255)), 0);
  gui.click(ImVec2(20.0f, 20.0f), layout);
  EXPECT_TRUE(flag);
  EXPECT_GT(count(kAccentColor), 0);
  // The grey must be gone altogether: the track changes color and is not merely painted over.
  EXPECT_EQ(count(IM_COL32(70, 70, 70, 255)), 0);
}

TEST(PreferencesWindow, LayoutChipStoresItsLayout) {
  PreferencesHarness h;
  // The chips sit beside each other, so the sweep has to go down the right column: x = 20 + 8 + 75
  // + 30 = 133.
  const std::optional<ImVec2> names =
      h.find(h.item_id("", tr(h.ui.localizer, "actions-display-names").c_str()), kLeft + 8.0f + 75.0f + 30.0f);
  ASSERT_TRUE(names.has_value());
  h.gui.click(*names, h.layout);
  EXPECT_EQ(h.ui.view.preferences.action_layout, ActionLayout::names);
}

TEST(PreferencesWindow, DrawingCommitsNothingEvenWithOddStoredValues) {
  // 0.55 is the ordinary value for comparison. The others are NaN or lie outside 0 to 1, where a
  // widget that writes back a clamped value while drawing would change the document.
  for (const float odd : {0.55f, std::numeric_limits<float>::quiet_NaN(), 7.0f, -3.0f}) {
    ProjectModel model = with_reference_image(odd);
    model.reference_image->width_fraction = odd;
    model.reference_image->center_x = odd;
    // Holds printf conversions and ImGui's "##" id marker, so it would misbehave if used as a
    // format string or as a bare label.
    model.reference_image->display_name = "%s%n ##name";
    // 9 lies past the four entries of the units list, so the value cannot be used as an index
    // unchecked.
    model.project_unit = static_cast<ProjectUnit>(9);
    PreferencesHarness h(std::move(model));
    const DocumentMark before = mark(writable_document(h.ui));
    for (int i = 0; i < 4; ++i) h.gui.frame(h.layout);
    EXPECT_EQ(mark(h.ui.document()), before) << odd;
    // Drawing must not start a pending change either, since that would be committed later.
    EXPECT_FALSE(h.ui.session.pending_reference_image.has_value());
  }
}

TEST(PreferencesWindow, WithoutAPictureTheButtonImportsAndNothingFollows) {
  PreferencesHarness h;
  EXPECT_FALSE(h.find(h.item_id("", "##reference_opacity"), kLeft + 100.0f));
  const std::optional<ImVec2> button =
      h.find(h.item_id("", tr(h.ui.localizer, "preferences-import").c_str()), kLeft + 100.0f);
  ASSERT_TRUE(button.has_value());
  h.gui.click(*button, h.layout);
  // The click is expected to leave a request in ui.shell; the import itself is not part of this
  // test.
  EXPECT_TRUE(h.ui.shell.holds<ReferenceImportRequest>());
}

TEST(PreferencesWindow, SliderDragIsOneUndoStepCommittedOnRelease) {
  PreferencesHarness h(with_reference_image(0.55f));
  const std::optional<ImVec2> slider = h.find(h.item_id("", "##reference_opacity"), kLeft + 120.0f);
  ASSERT_TRUE(slider.has_value());
  const DocumentMark before = mark(writable_document(h.ui));
  // The button is held by hand because click() would not allow frames to be drawn between press
  // and release.
  h.gui.input.mouse_down[0] = true;
  // Eleven frames, from x = 140 to x = 240, each of which changes the value; none of them may
  // reach the document.
  for (float x = slider->x; x <= kLeft + kWidth - 40.0f; x += 10.0f) {
    h.gui.input.mouse_pos = ImVec2(x, slider->y);
    h.gui.frame(h.layout);
  }
  // Held: the change waits, the document is as it was.
  EXPECT_EQ(mark(h.ui.document()), before);
  ASSERT_TRUE(h.ui.session.pending_reference_image.has_value());
  // Read while the button is still down, since the pending copy is only certain to exist until the
  // release.
  const float dragged = h.ui.session.pending_reference_image->opacity;
  EXPECT_GT(dragged, 0.8f);
  EXPECT_LE(dragged, 1.0f);
  h.gui.input.mouse_down[0] = false;
  // The slider sees the release in the first frame; the second would bring out a repeated commit.
  h.gui.frame(h.layout);
  h.gui.frame(h.layout);
  EXPECT_EQ(h.ui.document().undo_stack.size(), before.undo + 1);
  // Compared exactly: the committed value is the one last shown during the drag, with no rounding
  // on the way.
  EXPECT_EQ(h.ui.document().model.reference_image->opacity, dragged);
  ASSERT_TRUE(undo(writable_document(h.ui)));
  // A single undo goes straight back to the value before the drag and not to one in between.
  EXPECT_EQ(h.ui.document().model.reference_image->opacity, 0.55f);
}

TEST(PreferencesWindow, CenterCommitsAtOnceAndRemoveDeletesThePicture) {
  PreferencesHarness h(with_reference_image());
  // Written straight into the model, so the undo depth is unaffected, and off center, so that the
  // button has something to change.
  writable_document(h.ui).model.reference_image->center_x = 0.1f;
  writable_document(h.ui).model.reference_image->center_y = 0.9f;
  const std::size_t undo_depth = writable_document(h.ui).undo_stack.size();
  const std::optional<ImVec2> center =
      h.find(h.item_id("", tr(h.ui.localizer, "preferences-center").c_str()), kLeft + 12.0f);
  ASSERT_TRUE(center.has_value());
  h.gui.click(*center, h.layout);
  EXPECT_EQ(h.ui.document().model.reference_image->center_x, 0.5f);
  EXPECT_EQ(h.ui.document().model.reference_image->center_y, 0.5f);
  EXPECT_EQ(h.ui.document().undo_stack.size(), undo_depth + 1);

  // The icon button sits right of Center.
  const ImGuiID remove = h.item_id("", "###reference_remove");
  std::optional<ImVec2> at;
  // Sweeps sideways along the row where Center was found, from x = 60, and stops as soon as the
  // remove button is hovered.
  for (float x = kLeft + 40.0f; x < kLeft + kWidth && !at; x += 4.0f) {
    h.gui.input.mouse_pos = ImVec2(x, center->y);
    h.gui.frame(h.layout);
    if (h.gui.context()->HoveredId == remove) at = h.gui.input.mouse_pos;
  }
  ASSERT_TRUE(at.has_value());
  h.gui.click(*at, h.layout);
  EXPECT_FALSE(h.ui.document().model.reference_image.has_value());
  // Two steps in all, one for Center and one for the removal, so each can be undone by itself.
  EXPECT_EQ(h.ui.document().undo_stack.size(), undo_depth + 2);
}

TEST(PreferencesWindow, ChoosingAnotherUnitIsOneStepAndTheSameUnitNone) {
  PreferencesHarness h;
  const ProjectUnit start = writable_document(h.ui).model.project_unit;
  const std::optional<ImVec2> combo = h.find(h.item_id("", "##rulka_preference_units"), kLeft + 100.0f);
  ASSERT_TRUE(combo.has_value());
  // The entries in list order, as the pointer meets them going down.
  const auto entries = [&] {
    // A position is noted only when the hovered id differs from that of the step before, so an
    // entry several steps tall counts once. Gaps report 0 and are skipped.
    std::vector<ImVec2> found;
    ImGuiID last = 0;
    for (float y = combo->y + 8.0f; y < 900.0f && found.size() < 4; y += 3.0f) {
      h.gui.input.mouse_pos = ImVec2(kLeft + 60.0f, y);
      h.gui.frame(h.layout);
      const ImGuiID hovered = h.gui.context()->HoveredId;
      if (hovered != 0 && hovered != last) found.push_back(h.gui.input.mouse_pos);
      last = hovered;
    }
    return found;
  };
  h.gui.click(*combo, h.layout);
  std::vector<ImVec2> list = entries();
  ASSERT_EQ(list.size(), 4u);
  // The enum value serves as the index, which relies on the list showing the units in enum order.
  h.gui.click(list[static_cast<std::size_t>(start)], h.layout);
  // Choosing the unit already in use must not leave an empty undo step behind.
  EXPECT_EQ(h.ui.document().undo_stack.size(), 0u);

  // Choosing an entry closes the list, so it is opened again and the positions are looked up anew.
  h.gui.click(*combo, h.layout);
  list = entries();
  ASSERT_EQ(list.size(), 4u);
  h.gui.click(list[3], h.layout);
  EXPECT_EQ(h.ui.document().model.project_unit, ProjectUnit::inches);
  EXPECT_EQ(h.ui.document().undo_stack.size(), 1u);
  ASSERT_TRUE(undo(writable_document(h.ui)));
  EXPECT_EQ(h.ui.document().model.project_unit, start);
}

TEST(PreferencesWindow, ComparisonTakesNaNAsItselfAndBytesByValue) {
  ReferenceImageOverlay a = new_reference_image_overlay("a.png", {1, 2, 3});
  // With == on floats this picture would differ from its own copy, and an untouched picture would
  // count as edited.
  a.opacity = std::numeric_limits<float>::quiet_NaN();
  ReferenceImageOverlay b = a;
  EXPECT_TRUE(same_reference_image(a, b));
  // A separate buffer with equal bytes: the comparison must look at the content and not at which
  // buffer is shared.
  b.image_data = SharedBytes({1, 2, 3});
  EXPECT_TRUE(same_reference_image(a, b));
  b.image_data = SharedBytes({1, 2, 4});
  EXPECT_FALSE(same_reference_image(a, b));
  b = a;
  // The smallest possible step up from the stored value, so the comparison may not allow any
  // tolerance.
  b.width_fraction = std::nextafter(a.width_fraction, 2.0f);
  EXPECT_FALSE(same_reference_image(a, b));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// The scroll area is as tall as the body, and never taller than the cap.
TEST(PreferencesWindow, ScrollAreaFollowsTheBodyUpToTheCap) {
  // Without a picture the body is short enough to fit; with one, its extra rows push it over the
  // cap.
  for (const bool picture : {false, true}) {
    HeadlessGui gui;
    apply_ui_theme(*gui.context(), gui.fonts());
    UiState ui = UiState::create(picture ? with_reference_image() : new_document());
    commit_after_each_frame(gui, ui);
    float height = 0.0f;
    float scroll_max = 0.0f;
    const auto layout = [&] {
      ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
      ImGui::Begin("popup probe", nullptr,
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
      show_preferences_scroll_area(ui.view.preferences, ui.session.pending_reference_image, ui.shell,
                                   panel_context(ui));
      // Read right after the call, while the scroll area is still the last item; anything drawn in
      // between would replace it.
      height = ImGui::GetItemRectSize().y;
      ImGui::End();
      for (ImGuiWindow* window : gui.context()->Windows) {
        // The scroll area is a child window, so its scroll range is picked out by that flag.
        if ((window->Flags & ImGuiWindowFlags_ChildWindow) != 0) scroll_max = window->ScrollMax.y;
      }
    };
    // Auto-sized windows use content sizes measured in earlier frames, so the heights need a few
    // frames to settle.
    for (int i = 0; i < 4; ++i) gui.frame(layout);
    if (picture) {
      EXPECT_EQ(height, kPreferencesMaxHeight);
      EXPECT_GT(scroll_max, 0.0f);
    } else {
      EXPECT_LT(height, kPreferencesMaxHeight);
      // The lower bound rules out a collapsed area, which would also stay under the cap and have
      // nothing to scroll.
      EXPECT_GT(height, 200.0f);
      EXPECT_EQ(scroll_max, 0.0f);
    }
  }
}

// With a picture the body scrolls, and the scroll bar takes its width from
// the body: the three layout chips still fit beside each other, none cut.
TEST(PreferencesWindow, TheLayoutChipsFitBesideTheScrollBar) {
  HeadlessGui gui;
  apply_ui_theme(*gui.context(), gui.fonts());
  UiState ui = UiState::create(with_reference_image());
  commit_after_each_frame(gui, ui);
  const ImGuiWindow* scroll = nullptr;
  const auto layout = [&] {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    // 242 is the width left for the content; the window's padding is added on both sides to arrive
    // at it.
    ImGui::SetNextWindowSize(ImVec2(242.0f + 2.0f * ImGui::GetStyle().WindowPadding.x, 700.0f));
    ImGui::Begin("popup probe", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
    show_preferences_scroll_area(ui.view.preferences, ui.session.pending_reference_image, ui.shell, panel_context(ui));
    ImGui::End();
    for (ImGuiWindow* window : gui.context()->Windows) {
      if ((window->Flags & ImGuiWindowFlags_ChildWindow) != 0) scroll = window;
    }
  };
  for (int i = 0; i < 4; ++i) gui.frame(layout);
  ASSERT_NE(scroll, nullptr);
  // Checked first, because without a scroll bar the width comparison below would prove nothing.
  ASSERT_TRUE(scroll->ScrollbarY) << "the picture's rows make the body scroll";
  // InnerRect already leaves out the scroll bar, and taking off the padding on both sides gives
  // the room for content. The half pixel allows for rounding.
  EXPECT_LE(scroll->ContentSize.x, scroll->InnerRect.GetWidth() - scroll->WindowPadding.x * 2.0f + 0.5f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// The toolbar's preferences button opens the window, and its first switch
// works there.
TEST(PreferencesWindow, TheToolbarButtonOpensTheWindow) {
  HeadlessGui gui;
  apply_ui_theme(*gui.context(), gui.fonts());
  UiState ui = UiState::create(new_document());
  commit_after_each_frame(gui, ui);
  const auto layout = [&] {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(1440.0f, 56.0f));
    ImGui::Begin("toolbar probe", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
    show_toolbar_panel(ui);
    ImGui::End();
  };
  gui.frame(layout);
  gui.frame(layout);
  ImGuiWindow* window = ImGui::FindWindowByName("toolbar probe");
  // The clickable part is named "##hit" under the translated label, so the id is built in two
  // steps, the label's id seeding the name's.
  const ImGuiID button = ImHashStr("##hit", 0, window->GetID(tr(ui.localizer, "toolbar-preferences").c_str()));
  std::optional<ImVec2> at;
  // Runs leftward from the right edge at y = 28, half the bar's height of 56.
  for (float x = 1436.0f; x > 1000.0f && !at; x -= 4.0f) {
    gui.input.mouse_pos = ImVec2(x, 28.0f);
    gui.frame(layout);
    if (gui.context()->HoveredId == button) at = gui.input.mouse_pos;
  }
  ASSERT_TRUE(at.has_value());
  gui.click(*at, layout);
  for (int i = 0; i < 10; ++i) gui.frame(layout);
  // Exactly one popup: the window is open, and nothing else opened along with it.
  EXPECT_EQ(gui.context()->OpenPopupStack.Size, 1);

  // Going down from the button, the first thing that takes a click is the
  // animated-buttons switch.
  const bool before = ui.view.preferences.animated_buttons;
  // Clicks at 6 px steps and stops at the first flip, since another click on the same switch would
  // turn it back. If no click reaches it within 160 px, the check below fails.
  for (float y = at->y + 20.0f; y < at->y + 160.0f && ui.view.preferences.animated_buttons == before; y += 6.0f) {
    gui.click(ImVec2(at->x - 60.0f, y), layout);
  }
  EXPECT_NE(ui.view.preferences.animated_buttons, before);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
