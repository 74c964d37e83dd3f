#include "rulka/ui/panels/tool_footers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "panels/panel_fixture.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/footer_widgets.hpp"
#include "tools/knife/knife.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::footer_button_id;
using testing::PanelView;

UiState extrude_state() {
  UiState ui = UiState::create(new_document());
  set_selection_mode(writable_document(ui), SelectionMode::face);
  writable_document(ui).selection.object_ids = {writable_document(ui).model.objects[0].id};
  writable_document(ui).selection.face_ids = {writable_document(ui).model.objects[0].mesh.faces[0].id};
  activate_command_tool(ui, CommandId::extrude);
  return ui;
}

// The footer in a child exactly `width` wide; the Done button's rectangle.
struct FooterLayout {
  float width = 300.0f;
  float available = 0.0f;
  ImVec2 done_min{}, done_max{};
  ImVec2 child_min{};
};

TEST(ActionsFooter, ApplyTakesTheWidthDoneKeeps74) {
  UiState ui = extrude_state();
  FooterLayout layout;
  PanelView view([&] {
    ImGui::BeginChild("footer", ImVec2(layout.width, 120.0f));
    layout.available = ImGui::GetContentRegionAvail().x;
    layout.child_min = ImGui::GetCursorScreenPos();
    show_actions_tool_footer(ui.tools, panel_context(ui));
    layout.done_min = ImGui::GetItemRectMin();
    layout.done_max = ImGui::GetItemRectMax();
    ImGui::EndChild();
  });
  commit_after_each_frame(view.harness.gui, ui);
  const std::pair<float, float> cases[] = {{300.0f, 218.0f}, {120.0f, 80.0f}};
  for (const auto& [width, apply] : cases) {
    layout.width = width;
    view.frames(2);
    ASSERT_EQ(layout.available, width);
    EXPECT_EQ(layout.done_max.x - layout.done_min.x, 74.0f);
    EXPECT_EQ(layout.done_max.y - layout.done_min.y, 30.0f);
    EXPECT_EQ(layout.done_min.x - 8.0f - layout.child_min.x, apply) << width;
  }
}

TEST(ActionsFooter, ApplyIsOneStepAndClearsTheFlagDoneLeavesTheTool) {
  UiState ui = extrude_state();
  ASSERT_EQ(ui.document().active_tool, CommandId::extrude);
  ASSERT_TRUE(ui.tools.pending_change(PendingTool::extrude));
  PanelView view([&] { show_actions_tool_footer(ui.tools, panel_context(ui)); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const std::string apply = tr(ui.localizer, "extrude-apply");
  const std::string done = tr(ui.localizer, "tool-done");
  const auto apply_at = view.find(footer_button_id(apply), 40.0f);
  ASSERT_TRUE(apply_at);
  const std::size_t undo = writable_document(ui).undo_stack.size();
  view.click(*apply_at);
  EXPECT_EQ(ui.document().undo_stack.size(), undo + 1);
  EXPECT_FALSE(ui.tools.pending_change(PendingTool::extrude));
  EXPECT_EQ(ui.document().active_tool, CommandId::extrude);
  const auto done_at = view.find(footer_button_id(done), 260.0f);
  ASSERT_TRUE(done_at);
  view.click(*done_at);
  EXPECT_EQ(ui.document().active_tool, CommandId::move);
  EXPECT_EQ(ui.document().undo_stack.size(), undo + 1);
}

// Releasing a moved Push/Pull or Extrude handle commits the drag. The
// footer then shows that nothing is waiting: Apply is greyed and the amount
// reads what was committed, so a click cannot silently repeat the edit. A
// change of the amount makes Apply work again, and an explicit Apply after
// it repeats as often as it is pressed.
TEST(ActionsFooter, AfterAHandleCommitApplyHasNothingToRepeat) {
  struct Case {
    CommandId tool;
    PendingTool flag;
    float& (*amount)(ToolOptions&);
    std::size_t new_faces;
  };
  for (const Case& c :
       {Case{CommandId::extrude, PendingTool::extrude, [](ToolOptions& t) -> float& { return t.extrude.amount; }, 4},
        Case{CommandId::push_pull, PendingTool::push_pull, [](ToolOptions& t) -> float& { return t.push_pull.amount; },
             0}}) {
    SCOPED_TRACE(static_cast<int>(c.tool));
    UiState ui = extrude_state();
    activate_command_tool(ui, c.tool);
    c.amount(ui.tools) = 0.25f;
    PanelView view([&] { show_actions_tool_footer(ui.tools, panel_context(ui)); });
    commit_after_each_frame(view.harness.gui, ui);
    view.frame();
    const std::string apply = tr(ui.localizer, apply_caption_id(c.tool));
    const auto apply_at = view.find(footer_button_id(apply), 40.0f);
    ASSERT_TRUE(apply_at);
    const std::size_t faces = ui.document().model.objects[0].mesh.faces.size();
    // What the handle hands the commit step when it is let go after moving.
    ui.session.requests.push(request::HandleCommit{c.tool, 1.25f, false, 0.25f});
    commit_requests(ui);
    const std::size_t undo = ui.document().undo_stack.size();
    ASSERT_EQ(ui.document().model.objects[0].mesh.faces.size(), faces + c.new_faces);
    EXPECT_EQ(c.amount(ui.tools), 1.25f);
    EXPECT_FALSE(ui.tools.pending_change(c.flag));
    view.frame();
    view.click(*apply_at);  // greyed
    EXPECT_EQ(ui.document().undo_stack.size(), undo);
    EXPECT_EQ(c.amount(ui.tools), 1.25f);
    // The panel changed the amount: Apply applies it once.
    c.amount(ui.tools) = 0.5f;
    ui.tools.pending_change(c.flag) = true;
    view.frame();
    view.click(*apply_at);
    EXPECT_EQ(ui.document().undo_stack.size(), undo + 1);
    view.click(*apply_at);
    EXPECT_EQ(ui.document().undo_stack.size(), undo + 2);
  }
}

// Apply after Apply repeats the edit (inset twice, extrude twice), on the
// same selection, on another one, and after an undo.
TEST(ActionsFooter, ApplyAfterApplyRepeatsTheEdit) {
  for (const CommandId tool : {CommandId::extrude, CommandId::inset}) {
    SCOPED_TRACE(static_cast<int>(tool));
    UiState ui = extrude_state();
    activate_command_tool(ui, tool);
    PanelView view([&] { show_actions_tool_footer(ui.tools, panel_context(ui)); });
    commit_after_each_frame(view.harness.gui, ui);
    view.frame();
    const std::string apply = tr(ui.localizer, apply_caption_id(tool));
    const auto apply_at = view.find(footer_button_id(apply), 40.0f);
    ASSERT_TRUE(apply_at);
    const std::size_t undo = ui.document().undo_stack.size();
    const std::size_t faces = ui.document().model.objects[0].mesh.faces.size();
    view.click(*apply_at);
    ASSERT_EQ(ui.document().undo_stack.size(), undo + 1);
    view.frame();
    view.click(*apply_at);  // the same face again: a second extrusion
    ASSERT_EQ(ui.document().undo_stack.size(), undo + 2);
    EXPECT_EQ(ui.document().model.objects[0].mesh.faces.size(), faces + 8);
    ui.session.requests.push(request::Undo{});
    commit_requests(ui);
    ASSERT_EQ(ui.document().undo_stack.size(), undo + 1);

    // Another face, same amount.
    const SceneObject& box = ui.document().model.objects[0];
    SelectionState other = ui.document().selection;
    other.face_ids = {box.mesh.faces[1].id};
    other.active_face_id = box.mesh.faces[1].id;
    ui.session.requests.push(request::SetSelection{other});
    commit_requests(ui);
    view.frame();
    view.click(*apply_at);
    EXPECT_EQ(ui.document().undo_stack.size(), undo + 2);

    // Undo takes the extrusion back: Apply can make it again.
    ui.session.requests.push(request::Undo{});
    commit_requests(ui);
    ASSERT_EQ(ui.document().undo_stack.size(), undo + 1);
    view.frame();
    view.click(*apply_at);
    EXPECT_EQ(ui.document().undo_stack.size(), undo + 2);
  }
}

TEST(SidebarFooter, BevelApplyIsGreyedWhenTheSelectionCannotBevel) {
  UiState ui = UiState::create(new_document());
  select_object(writable_document(ui), std::nullopt);
  writable_document(ui).active_tool = CommandId::bevel;  // left active while the selection emptied
  PanelView view([&] { show_sidebar_tool_footer(ui.tools, panel_context(ui)); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const std::string check = "\uE182";
  const auto apply_at = view.find(
      [&] {
        ImGui::PushID("sidebar-tool-footer");
        ImGui::PushID(check.c_str());
        const ImGuiID id = ImGui::GetID(tr(ui.localizer, "bevel-apply").c_str());
        ImGui::PopID();
        ImGui::PopID();
        return id;
      },
      150.0f);
  // Disabled: ImGui gives it no hover, so it is not found, and a click
  // where it sits does nothing.
  EXPECT_FALSE(apply_at);
  const std::uint64_t revision = writable_document(ui).revision;
  // Over the greyed Apply, 19 to 63 points down (Done follows 8 below it).
  for (float y = 20.0f; y < 63.0f; y += 6.0f) view.click(ImVec2(150.0f, y));
  EXPECT_EQ(ui.document().revision, revision);
  EXPECT_FALSE(ui.session.status_line.has_value());
  // The full layout's Apply stays clickable and reports through the status.
  PanelView full([&] { show_actions_tool_footer(ui.tools, panel_context(ui)); });
  commit_after_each_frame(full.harness.gui, ui);
  full.frame();
  const auto full_apply = full.find(footer_button_id(tr(ui.localizer, "bevel-apply")), 40.0f);
  ASSERT_TRUE(full_apply);
  full.click(*full_apply);
  EXPECT_TRUE(ui.session.status_line.has_value());
}

// Every label of the Knife footer fits its button ("Remove Last" was cut
// to "Remove Las" at the sidebar's width); a narrow box moves a button to
// the next row rather than clip it.
TEST(ToolFooterActions, KnifeButtonsFitTheirLabels) {
  UiState ui = UiState::create(new_document());
  const std::array<std::string, 3> labels = {tr(ui.localizer, "cut-apply"), tr(ui.localizer, "cut-remove-last"),
                                             tr(ui.localizer, "cut-stop")};
  PanelView view([&] {
    const float padding = 2.0f * ImGui::GetStyle().FramePadding.x;
    for (const float inner : {282.0f, 262.0f, 240.0f, 200.0f, 150.0f, 90.0f}) {
      SCOPED_TRACE(inner);
      const FooterRow row = fit_footer_row(labels, inner, 8.0f);
      EXPECT_FALSE(row.wraps_before[0]);
      float used = 0.0f;
      for (std::size_t i = 0; i < labels.size(); ++i) {
        if (row.wraps_before[i]) used = 0.0f;
        EXPECT_GE(row.widths[i], ImGui::CalcTextSize(labels[i].c_str()).x + padding) << labels[i];
        used += (used > 0.0f ? 8.0f : 0.0f) + row.widths[i];
        // A row never runs past the box, unless one label alone is wider.
        if (!row.wraps_before[i] && i > 0) {
          EXPECT_LE(used, inner + 0.5f) << labels[i];
        }
      }
    }
    // At the sidebar's width the three share one row.
    const FooterRow wide = fit_footer_row(labels, 282.0f, 8.0f);
    EXPECT_FALSE(wide.wraps_before[1] || wide.wraps_before[2]);
  });
  view.frame();
}

TEST(ToolFooterActions, KnifeUndoPointDownToAbsent) {
  UiState ui = UiState::create(new_document());
  ui.tools.knife_points = KnifePoints{writable_document(ui).model.objects[0].id,
                                      writable_document(ui).model.objects[0].mesh.faces[0].id,
                                      {Vector3{0, 0, 0}, Vector3{1, 0, 0}}};
  const std::optional<std::size_t> expected[] = {1, std::nullopt, std::nullopt};
  for (const auto& count : expected) {
    remove_last_knife_point(ui.tools);
    ASSERT_EQ(ui.tools.knife_points.has_value(), count.has_value());
    if (count) {
      EXPECT_EQ(ui.tools.knife_points->points.size(), *count);
    }
  }
}

TEST(ToolFooterActions, LatheNeedsTwoPoints) {
  UiState ui = UiState::create(new_document());
  activate_command_tool(ui, CommandId::lathe);
  const std::size_t objects = writable_document(ui).model.objects.size();
  ui.tools.lathe.points = {Vector2{0.5f, 0.0f}};
  commit_tool_points(ui);
  EXPECT_EQ(ui.tools.lathe.points.size(), 1u);
  EXPECT_EQ(ui.document().model.objects.size(), objects);
  ui.tools.lathe.points = {Vector2{0.5f, 0.0f}, Vector2{0.5f, 1.0f}};
  commit_tool_points(ui);
  EXPECT_TRUE(ui.tools.lathe.points.empty());
  EXPECT_EQ(ui.document().model.objects.size(), objects + 1);
}

TEST(ToolFooterActions, OnlyApplyToolsHaveACaption) {
  for (int tool = 0; tool < 256; ++tool) {
    const bool apply = tool == 1 || tool == 5 || tool == 7 || tool == 8 || tool == 9 || tool == 10 || tool == 11 ||
                       tool == 36 || tool == 37 || tool == 56 || tool == 68 || tool == 76;
    EXPECT_EQ(!apply_caption_id(static_cast<CommandId>(tool)).empty(), apply) << tool;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// In help mode the footer is one target for "action-<tool>": a click on
// Apply asks for the topic and applies nothing.
TEST(ActionsFooter, HelpModeAsksForTheToolsTopic) {
  UiState ui = extrude_state();
  PanelView view([&] {
    publish_help_state(*ImGui::GetCurrentContext(), true, std::make_shared<const HelpLabelMap>());
    show_actions_tool_footer(ui.tools, panel_context(ui));
    if (auto topic = take_help_request(*ImGui::GetCurrentContext())) ui.help.help_topic = std::move(topic);
  });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const std::size_t undo = writable_document(ui).undo_stack.size();
  view.click(ImVec2(60.0f, 20.0f));
  EXPECT_EQ(ui.help.help_topic, "action-extrude");
  EXPECT_EQ(ui.document().undo_stack.size(), undo);
  EXPECT_TRUE(ui.tools.pending_change(PendingTool::extrude));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
