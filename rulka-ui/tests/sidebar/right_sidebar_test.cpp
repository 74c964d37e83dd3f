/*
 * Exercises the right sidebar as a whole in a headless ImGui harness: the scene page, the three
 * action layouts, the tool footer and the header buttons. The tests draw the sidebar for some
 * frames, find a control either by hovering down a column until its id matches or by looking up
 * its child window, then click and compare document, preferences or window geometry. A page key
 * selects what is drawn, and the tests that change state install a commit hook first, so that
 * edits made while drawing reach the document between frames. Window lookups depend on earlier
 * frames having been drawn.
 */
#include "rulka/ui/shell/right_sidebar.hpp"
#include "rulka/ui/headless_commit.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/sidebar/actions_panel.hpp"
#include "rulka/ui/sidebar/outliner.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::make_object;
using testing::SidebarHarness;
using testing::state_with;

TEST(RightSidebar, ReturnsTheObjectTheSceneSectionPicked) {
  ProjectModel model;
  model.objects.push_back(make_object(1, "Hidden"));
  model.objects.push_back(make_object(2, "Shown"));
  // With the first object hidden, the select-visible button has only the second to pick, so the
  // result tells whether visibility was respected.
  model.objects[0].is_visible = false;
  UiState ui = state_with(std::move(model));
  TransitionFrame<SidebarKey> page;
  page.key = SidebarPage::scene;
  std::optional<Uuid> picked;
  bool over_sidebar = false;
  // `picked` is overwritten on each draw, so it holds the result of the latest frame alone.
  const auto body = [&] { picked = show_right_sidebar(page, ui, over_sidebar); };

  SidebarHarness harness;

  commit_after_each_frame(harness.gui, ui);
  // The id hashes the complete label, so the leading symbol and the space after it have to match
  // the button's text exactly.
  const std::string id = "\uE220 " + tr(ui.localizer, "scene-select-visible") + "##scene-select-visible";
  std::optional<ImVec2> button;
  for (float y = 2.0f; y < 850.0f && !button; y += 4.0f) {
    harness.gui.input.mouse_pos = ImVec2(60.0f, y);
    ImGuiID wanted = 0;
    harness.frame([&] {
      body();
      wanted = ImGui::GetID(id.c_str());
    });
    if (GImGui->HoveredId == wanted) button = harness.gui.input.mouse_pos;
  }
  ASSERT_TRUE(button);
  EXPECT_FALSE(picked) << "hovering picks nothing";
  // Buttons click on release, the last of the three frames; the pick is
  // reported in that frame only.
  std::vector<std::optional<Uuid>> per_frame;
  // The result is stored per frame, since a later frame would overwrite it and hide when the pick
  // was reported.
  harness.click(*button, [&] {
    body();
    per_frame.push_back(picked);
  });
  ASSERT_EQ(per_frame.size(), 3u);
  EXPECT_EQ(per_frame[0], std::nullopt);
  EXPECT_EQ(per_frame[1], std::nullopt);
  EXPECT_EQ(per_frame[2], testing::object_id(2));
  // One more frame without a click shows that the pick is not repeated.
  harness.frame(body);
  EXPECT_EQ(picked, std::nullopt);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// A box with its top face selected (the active face, as a click makes it)
// in face mode, with `tool` active.
UiState box_with_top_face(CommandId tool) {
  UiState ui = UiState::create(new_document());
  set_selection_mode(writable_document(ui), SelectionMode::face);
  SceneObject& box = writable_document(ui).model.objects.at(0);
  std::size_t top = 0;
  // Starts far below zero so that the first face wins even if its sum is negative.
  float highest = -1e9f;
  for (std::size_t f = 0; f < box.mesh.faces.size(); ++f) {
    float y = 0.0f;
    for (const Uuid& id : box.mesh.faces[f].vertex_ids) {
      // Adds up the heights of the face's corners, looking each one up by id. The sum ranks faces
      // correctly as long as they have equally many corners: in a box from y = 0 to 1 the top
      // gives 4, a side 2 and the bottom 0.
      for (const Vertex& vertex : box.mesh.vertices) y += vertex.id == id ? vertex.position.y : 0.0f;
    }
    if (y > highest) {
      highest = y;
      top = f;
    }
  }
  writable_document(ui).selection.object_ids = {box.id};
  writable_document(ui).selection.face_ids = {box.mesh.faces[top].id};
  writable_document(ui).selection.active_face_id = box.mesh.faces[top].id;
  activate_command_tool(ui, tool);
  return ui;
}

// The rectangle of the child window whose name holds `part`, as of the last
// frame.
std::optional<ImRect> child_rect(std::string_view part) {
  for (const ImGuiWindow* window : GImGui->Windows) {
    // ImGui builds a child window's name from its parent's name, its own and an id, hence the
    // substring search. WasActive is copied from Active when a frame starts, so a window drawn for
    // the first time is not found until the next frame; callers draw a few frames first.
    if (window->WasActive && std::string_view(window->Name).find(part) != std::string_view::npos) {
      return ImRect(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y));
    }
  }
  return std::nullopt;
}

std::size_t transform_group_size(const UiState& ui) {
  // Recomputes the group from the document and its selection instead of reading the drawn list, so
  // it can be called outside a frame.
  return split_action_groups(filter_action_commands(list_available_commands(ui.document(), ui.document().selection)))
      .transform_select.size();
}

// Apply changes the commands above the footer (the extruded face is no
// longer the active one, so Align to Face goes); the footer stays where it
// was, so a second quick click lands on Apply and extrudes again.
TEST(RightSidebar, TheToolFooterStaysInPlaceAcrossAnApply) {
  UiState ui = box_with_top_face(CommandId::extrude);
  TransitionFrame<SidebarKey> page;
  page.key = SidebarPage::actions_full;
  bool over = false;
  const auto body = [&] { (void)show_right_sidebar(page, ui, over); };
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  // The footer must have been drawn in an earlier frame before child_rect can find it.
  for (int i = 0; i < 3; ++i) harness.frame(body);
  const std::optional<ImRect> before = child_rect("actions_tool_footer");
  ASSERT_TRUE(before);
  const std::size_t group_before = transform_group_size(ui);
  const std::size_t faces = ui.document().model.objects[0].mesh.faces.size();
  // Apply spans the footer's left and ends at its bottom.
  const ImVec2 apply(before->Min.x + 40.0f, before->Max.y - 15.0f);
  std::vector<ImRect> per_frame;
  // Measures inside the frame, straight after drawing, so a footer that jumps for a single frame
  // and then returns is still caught.
  const auto recording = [&] {
    body();
    if (const auto r = child_rect("actions_tool_footer")) per_frame.push_back(*r);
  };
  harness.click(apply, recording);
  // Two frames after the click let the changed command list be laid out while recording goes on.
  harness.frame(recording);
  harness.frame(recording);
  // Extruding the four-sided top adds one side face per edge while the cap takes the old face's
  // place: a box of 6 faces goes to 10, and to 14 after the second Apply.
  ASSERT_EQ(ui.document().model.objects[0].mesh.faces.size(), faces + 4) << "one extrusion";
  // Guards the point of the test: if the list above had kept its size, an unmoved footer would
  // prove nothing.
  ASSERT_NE(transform_group_size(ui), group_before) << "the list above the footer changed";
  for (const ImRect& r : per_frame) {
    EXPECT_EQ(r.Min.x, before->Min.x);
    EXPECT_EQ(r.Min.y, before->Min.y);
    EXPECT_EQ(r.Max.x, before->Max.x);
    EXPECT_EQ(r.Max.y, before->Max.y);
  }
  // Clicks the point computed before the first Apply, without looking for the button again.
  harness.click(apply, body);
  EXPECT_EQ(ui.document().model.objects[0].mesh.faces.size(), faces + 8) << "Apply again extrudes again";
}

// In the names and icons layouts the footer strip at the bottom holds its
// whole stack, and the strip lies inside the sidebar.
TEST(RightSidebar, TheCompactFooterStripHoldsItsButtons) {
  for (const SidebarPage layout : {SidebarPage::actions_names, SidebarPage::actions_icons}) {
    for (const CommandId tool : {CommandId::extrude, CommandId::align_to_face, CommandId::cut, CommandId::lathe}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(layout)) + " " + std::to_string(static_cast<int>(tool)));
      UiState ui = box_with_top_face(CommandId::move);
      // The tool is written straight into the document, so the same face selection serves for each
      // tool in the list.
      writable_document(ui).active_tool = tool;
      TransitionFrame<SidebarKey> page;
      page.key = layout;
      bool over = false;
      // Each layout gets its own sidebar width, 176 for names and 66 for icons, at the same
      // height.
      SidebarHarness harness(layout == SidebarPage::actions_names ? 176.0f : 66.0f, 860.0f);
      for (int i = 0; i < 3; ++i) harness.frame([&] { (void)show_right_sidebar(page, ui, over); });
      const ImGuiWindow* strip = nullptr;
      const ImGuiWindow* sidebar = ImGui::FindWindowByName("sidebar-test");
      for (const ImGuiWindow* window : GImGui->Windows) {
        if (window->WasActive && std::string_view(window->Name).find("tool_commit_footer") != std::string_view::npos) {
          strip = window;
        }
      }
      ASSERT_NE(strip, nullptr);
      ASSERT_NE(sidebar, nullptr);
      // Content taller than the strip would be cut off or need scrolling.
      EXPECT_LE(strip->ContentSize.y, strip->Size.y);
      // The strip's bottom edge may reach the sidebar's inner edge, above the padding; half a
      // pixel is allowed for rounding.
      EXPECT_LE(strip->Pos.y + strip->Size.y, sidebar->Pos.y + sidebar->Size.y - sidebar->WindowPadding.y + 0.5f);
    }
  }
}

// The id an add_icon_button with `label` gets inside PushID(scope).
ImGuiID icon_button_id(const char* scope, const std::string& label) {
  // Must run inside a frame, in the window and id scope that draws the button, because the hash
  // starts from the current id stack. The pops leave that stack as it was.
  ImGui::PushID(scope);
  ImGui::PushID(label.c_str());
  const ImGuiID id = ImGui::GetID("##hit");
  ImGui::PopID();
  ImGui::PopID();
  return id;
}

// Where the item `id_of` names is, found by hovering down the column at x.
std::optional<ImVec2> find_item(SidebarHarness& harness, const std::function<void()>& body,
                                const std::function<ImGuiID()>& id_of, float x) {
  for (float y = 2.0f; y < 850.0f; y += 3.0f) {
    harness.gui.input.mouse_pos = ImVec2(x, y);
    ImGuiID wanted = 0;
    harness.frame([&] {
      body();
      wanted = id_of();
    });
    // HoveredId is 0 while nothing is hovered, so an id of 0 must not count as a match.
    if (wanted != 0 && GImGui->HoveredId == wanted) return ImVec2(x, y);
  }
  return std::nullopt;
}

// The layout button of each actions page shows the layout a click switches
// to and cycles Full -> Names -> Icons -> Full.
TEST(RightSidebar, TheLayoutButtonCyclesTheActionLayouts) {
  UiState ui = UiState::create(new_document());
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  const std::pair<ActionLayout, ActionLayout> cycle[] = {{ActionLayout::full, ActionLayout::names},
                                                         {ActionLayout::names, ActionLayout::icons},
                                                         {ActionLayout::icons, ActionLayout::full}};
  for (const auto& [shown, next] : cycle) {
    SCOPED_TRACE(static_cast<int>(shown));
    // One state serves all three rounds, so the layout is set anew instead of relying on the click
    // of the round before.
    ui.view.preferences.action_layout = shown;
    TransitionFrame<SidebarKey> page;
    // The cast needs each ActionLayout value to equal that of its SidebarPage counterpart;
    // reordering either enum would draw the wrong page here.
    page.key = static_cast<SidebarPage>(shown);
    bool over = false;
    const auto body = [&] { (void)show_right_sidebar(page, ui, over); };
    const char* message = next == ActionLayout::names   ? "actions-display-names"
                          : next == ActionLayout::icons ? "actions-display-icons"
                                                        : "actions-display-full";
    const std::string label = tr(ui.localizer, message);
    const auto id_of = [&] {
      if (shown == ActionLayout::full) return icon_button_id("actions-layout", label);
      ImGui::PushID("actions-layout");
      ImGui::PushID(label.c_str());
      const ImGuiID id = ImGui::GetID("##hit");
      ImGui::PopID();
      ImGui::PopID();
      return id;
    };
    harness.frame(body);
    // In the full layout the button sits at the right end of the content, so the scan runs 16
    // pixels in from that edge; the other two layouts are scanned at a fixed x.
    const float x = shown == ActionLayout::full ? harness.origin.x + harness.content_width - 16.0f : 150.0f;
    const std::optional<ImVec2> at = find_item(harness, body, id_of, x);
    ASSERT_TRUE(at);
    harness.click(*at, body);
    EXPECT_EQ(ui.view.preferences.action_layout, next);
  }
}

// In help mode the layout button and the paint section's hide button are
// help targets; outside it they act.
TEST(RightSidebar, TheHeaderButtonsAreHelpTargetsInHelpMode) {
  UiState ui = UiState::create(new_document());
  ui.view.paint_panel_shown = true;
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  const auto labels = std::make_shared<const HelpLabelMap>(build_help_label_map(ui.localizer));
  // Captured by reference in the draw function below, so changing it switches help mode from the
  // next frame on.
  bool help = true;
  struct Case {
    SidebarPage page;
    const char* scope;
    const char* label;
    const char* topic;
  };
  for (const Case& c : {Case{SidebarPage::actions_full, "actions-layout", "actions-display-names", "compactActionRail"},
                        Case{SidebarPage::paint, "paint-hide-details", "paint-hide-details", "paintDetails"}}) {
    SCOPED_TRACE(c.scope);
    TransitionFrame<SidebarKey> page;
    page.key = c.page;
    bool over = false;
    std::optional<std::string> topic;
    const auto body = [&] {
      // The help state is published before the sidebar is drawn, so the buttons see it in the same
      // frame, and the request is taken afterwards. `topic` changes only when there is a request,
      // so it survives the later frames of a click.
      publish_help_state(*ImGui::GetCurrentContext(), help, labels);
      (void)show_right_sidebar(page, ui, over);
      if (auto t = take_help_request(*ImGui::GetCurrentContext())) topic = std::move(t);
    };
    const std::string label = tr(ui.localizer, c.label);
    harness.frame(body);
    const std::optional<ImVec2> at = find_item(
        harness, body, [&] { return icon_button_id(c.scope, label); },
        harness.origin.x + harness.content_width - 16.0f);
    ASSERT_TRUE(at);
    // The first case ends with help off, so the second case scans with it off and needs it turned
    // on again here.
    help = true;
    const ActionLayout layout = ui.view.preferences.action_layout;
    harness.click(*at, body);
    EXPECT_EQ(topic, c.topic);
    EXPECT_EQ(ui.view.preferences.action_layout, layout);
    EXPECT_TRUE(ui.view.paint_panel_shown);
    // The same click at the same point now has to act and leave no help topic; its effects are
    // checked after the loop.
    help = false;
    topic.reset();
    harness.click(*at, body);
    EXPECT_FALSE(topic);
  }
  EXPECT_EQ(ui.view.preferences.action_layout, ActionLayout::names);
  EXPECT_FALSE(ui.view.paint_panel_shown) << "the hide button hides the paint section";
}

// The outliner's header has the sort button: it shows its hover text, and
// a click lists the objects by name, a second one in scene order again. The
// document is not changed.
TEST(RightSidebar, TheOutlinerSortButtonListsByNameAndBack) {
  UiState ui = UiState::create(new_document());
  writable_document(ui).model.objects[0].name = "zeta";
  SceneObject second = writable_document(ui).model.objects[0];
  // The copy needs an id of its own, as it would otherwise share the first object's.
  second.id = new_uuid();
  second.name = "Alpha";
  writable_document(ui).model.objects.push_back(second);
  TransitionFrame<SidebarKey> page;
  page.key = SidebarPage::scene;
  bool over = false;
  const auto body = [&] { (void)show_right_sidebar(page, ui, over); };
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  harness.frame(body);
  const std::string label = tr(ui.localizer, "scene-sort");
  const std::optional<ImVec2> at = find_item(
      harness, body, [&] { return icon_button_id("outliner-sort", label); },
      harness.origin.x + harness.content_width - 16.0f);
  ASSERT_TRUE(at);
  const auto listed = [&] {
    std::vector<std::string> names;
    // Rebuilds the rows from the document and the flag that the button flips, so the order is
    // checked without reading the drawn text.
    for (const OutlinerRow& row : build_outliner_rows(ui.document(), ui.view.outliner_sorted_by_name))
      names.push_back(row.name);
    return names;
  };
  EXPECT_EQ(listed(), (std::vector<std::string>{"zeta", "Alpha"}));
  const testing::DocumentMark before = testing::mark(ui.document());
  harness.click(*at, body);
  harness.frame(body);
  EXPECT_TRUE(ui.view.outliner_sorted_by_name);
  EXPECT_EQ(listed(), (std::vector<std::string>{"Alpha", "zeta"}));
  EXPECT_EQ(testing::mark(ui.document()), before);
  // ImGui names its first tooltip window this way, and the lookup gives null if no tooltip has
  // been opened. The mouse still rests on the button after the click, which keeps the tooltip up.
  const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tooltip, nullptr);
  EXPECT_TRUE(tooltip->WasActive || tooltip->Active);
  harness.click(*at, body);
  harness.frame(body);
  EXPECT_FALSE(ui.view.outliner_sorted_by_name);
  EXPECT_EQ(listed(), (std::vector<std::string>{"zeta", "Alpha"}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
