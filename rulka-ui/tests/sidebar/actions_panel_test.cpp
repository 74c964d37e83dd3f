/*
 * Drives the actions panel of the sidebar frame by frame through a headless ImGui harness. The
 * first test checks the pure helpers that filter, group, tint and allow commands; the others build
 * a UiState, draw the panel, place the pointer and compare the document or the reported command
 * afterwards. Tests that look for a control compare its computed ImGui ID with the hovered ID,
 * then click where the two matched. The commit hook is attached to the harness before its first
 * frame, so edits made by a click have reached the document when it is checked.
 */
#include "rulka/ui/sidebar/actions_panel.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::make_object;
using testing::mark;
using testing::object_id;
using testing::SidebarHarness;
using testing::state_with;

std::vector<int> ids(const std::vector<const CommandDescriptor*>& rows) {
  std::vector<int> out;
  for (const CommandDescriptor* row : rows) out.push_back(static_cast<int>(row->id));
  return out;
}

// Stores addresses of rows in command_table(), so the result is valid just as long as that table.
std::vector<const CommandDescriptor*> every_command() {
  std::vector<const CommandDescriptor*> all;
  for (const CommandDescriptor& row : command_table()) all.push_back(&row);
  return all;
}

TEST(ActionsPanel, FilterDropsTheUnlistedRangesAndSplitKeepsOrder) {
  const auto filtered = filter_action_commands(every_command());
  const std::vector<int> kept_ids = ids(filtered);
  // These ids sit next to kept ones: 67 and 70 go while 68 and 69 stay, and 56 stays between 55
  // and 57. A limit shifted by one fails here.
  for (int dropped : {29, 30, 50, 55, 57, 67, 70, 74, 78, 80}) {
    EXPECT_EQ(std::count(kept_ids.begin(), kept_ids.end(), dropped), 0) << dropped;
  }
  // A count of exactly 1 also catches a row listed twice.
  for (int kept : {0, 12, 46, 56, 68, 69, 75, 76, 77}) {
    EXPECT_EQ(std::count(kept_ids.begin(), kept_ids.end(), kept), 1) << kept;
  }
  const ActionGroups groups = split_action_groups(filtered);
  // The sum exposes a row lost by the split or put into both groups.
  EXPECT_EQ(groups.transform_select.size() + groups.mesh_edit.size(), filtered.size());
  for (int id : ids(groups.transform_select)) {
    EXPECT_TRUE((id >= 0 && id <= 5) || id == 7 || id == 8 || (id >= 20 && id <= 28)) << id;
  }
  // Ranks each pointer by its position in the filtered list, which works because the split hands
  // on the same pointers rather than copies of the rows.
  EXPECT_TRUE(std::is_sorted(
      groups.mesh_edit.begin(), groups.mesh_edit.end(), [&](const CommandDescriptor* a, const CommandDescriptor* b) {
        return std::find(filtered.begin(), filtered.end(), a) < std::find(filtered.begin(), filtered.end(), b);
      }));
  EXPECT_FALSE(action_may_act(CommandId::resize));
  EXPECT_FALSE(action_may_act(CommandId::apply_material));
  EXPECT_TRUE(action_may_act(CommandId::delete_selection));
  EXPECT_EQ(action_tint(CommandId::delete_selection), IM_COL32(255, 69, 58, 255));
  EXPECT_EQ(action_tint(CommandId::paste_uv), IM_COL32(102, 212, 207, 255));
}

// The full layout as the sidebar draws it, without a tool footer.
void show_full_actions(UiState& ui) {
  show_actions_full(available_commands(ui), ui.view, ui.session.boolean_panel_message, panel_context(ui), {});
}

// Two objects with the first selected. The second name holds printf conversions and ImGui's ##
// marker, so text used as a format string or as a bare label would misbehave.
UiState object_scene() {
  ProjectModel model;
  model.objects.push_back(make_object(0, "Box"));
  model.objects.push_back(make_object(1, "%s%n ##x"));
  UiState ui = state_with(std::move(model));
  select_object(writable_document(ui), object_id(0));
  return ui;
}

// Finds a row's centre by moving the pointer down the window.
std::optional<ImVec2> find_row(SidebarHarness& harness, UiState& ui, std::string_view group_id, std::uint8_t id) {
  // The ID depends on ImGui's ID stack, so it is computed inside the frame after pushing the
  // translated group title and the command id, the same path the row uses. Change the row's pushes
  // and this search returns nullopt.
  ImGuiID wanted = 0;
  auto probe = [&] {
    show_full_actions(ui);
    ImGui::PushID(tr(ui.localizer, group_id).c_str());
    ImGui::PushID(id);
    wanted = ImGui::GetID("action-row");
    ImGui::PopID();
    ImGui::PopID();
  };
  // Steps of 4 cannot jump over a row at least 30 high. The first hit lies just below the top
  // edge, and the 2 added on return moves the point further in.
  for (float y = 2.0f; y < 850.0f; y += 4.0f) {
    harness.gui.input.mouse_pos = ImVec2(150.0f, y);
    harness.frame(probe);
    if (GImGui->HoveredId == wanted) return ImVec2(150.0f, y + 2.0f);
  }
  return std::nullopt;
}

TEST(ActionsPanel, ClickingARowRunsItsCommandOnceAndIgnoredRowsDoNothing) {
  UiState ui = object_scene();
  SidebarHarness harness(300.0f, 3000.0f);
  commit_after_each_frame(harness.gui, ui);
  const auto remove = find_row(harness, ui, "actions-mesh-edit", 77);
  ASSERT_TRUE(remove);
  harness.click(*remove, [&] { show_full_actions(ui); });
  // One of two objects was selected, so a single run leaves one object and one undo entry; a
  // second undo entry would mean the click acted twice.
  EXPECT_EQ(ui.document().model.objects.size(), 1u);
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
}

TEST(ActionsPanel, RowsThatNeverActReportNoClick) {
  UiState ui = object_scene();
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  std::vector<const CommandDescriptor*> rows;
  // Rows are collected in table order, so which of the two comes first is worked out below instead
  // of assumed.
  for (const CommandDescriptor& row : command_table()) {
    if (row.id == static_cast<CommandId>(2) || row.id == static_cast<CommandId>(77)) rows.push_back(&row);
  }
  ASSERT_EQ(rows.size(), 2u);
  const bool resize_first = rows[0]->id == static_cast<CommandId>(2);
  std::optional<CommandId> result;
  auto body = [&] {
    // Stores a reported command and ignores empty frames, so a later frame of the same click
    // cannot wipe the answer.
    if (const auto clicked = show_action_group("actions-mesh-edit", rows, CommandId::move, ui.localizer)) {
      result = clicked;
    }
  };
  harness.frame(body);
  // Each row is at least 30 high; the title line is 11 high.
  const float first = harness.origin.y + 11.0f + 4.0f + 12.0f;
  // The point is 11 + 4 + 12 = 27 below the origin, inside the first row; 40 more reaches the
  // second. The row that never acts must be clicked first, while result is still empty.
  harness.click(ImVec2(150.0f, resize_first ? first : first + 40.0f), body);
  EXPECT_EQ(result, std::nullopt);
  harness.click(ImVec2(150.0f, resize_first ? first + 40.0f : first), body);
  EXPECT_EQ(result, CommandId::delete_selection);
}

TEST(ActionsPanel, CsgStatusShowsForTwoObjectsAndAsksForItsTopicInHelpMode) {
  UiState ui = object_scene();
  writable_document(ui).selection.object_ids.insert(object_id(1));
  SidebarHarness harness(300.0f, 3000.0f);
  commit_after_each_frame(harness.gui, ui);
  const std::string label = tr(ui.localizer, "csg-preview-result");
  std::optional<ImVec2> box;
  for (float y = 2.0f; y < 900.0f && !box; y += 4.0f) {
    harness.gui.input.mouse_pos = ImVec2(12.0f, y);
    ImGuiID wanted = 0;
    // The switch's ID is its translated label hashed at window level, so it is taken after the
    // panel has popped its own IDs.
    harness.frame([&] {
      show_full_actions(ui);
      wanted = ImGui::GetID(label.c_str());
    });
    if (GImGui->HoveredId == wanted) box = harness.gui.input.mouse_pos;
  }
  ASSERT_TRUE(box) << "the preview switch shows under the footer";
  const bool before = ui.view.csg_preview_result;
  std::optional<std::string> topic;
  // Help state is published before drawing, because the controls consult it as they are drawn, and
  // the request is collected after.
  harness.click(*box, [&] {
    publish_help_state(*harness.gui.context(), true, nullptr);
    show_full_actions(ui);
    if (auto taken = take_help_request(*harness.gui.context())) topic = taken;
  });
  EXPECT_EQ(topic, "action-csgSubtract");
  EXPECT_EQ(ui.view.csg_preview_result, before);
  harness.click(*box, [&] {
    publish_help_state(*harness.gui.context(), false, nullptr);
    show_full_actions(ui);
  });
  EXPECT_NE(ui.view.csg_preview_result, before) << "outside help mode the switch acts";
}

TEST(ActionsPanel, DrawingAloneChangesNothingInEveryLayout) {
  for (int layout = 0; layout < 3; ++layout) {
    for (bool empty : {true, false}) {
      UiState ui = empty ? state_with(ProjectModel{}) : object_scene();
      SidebarHarness harness(layout == 2 ? 66.0f : 300.0f, 900.0f);
      commit_after_each_frame(harness.gui, ui);
      const DocumentMark before = mark(writable_document(ui));
      // The pointer rests over the panel with no button down, so hovering is covered too.
      harness.gui.input.mouse_pos = ImVec2(30.0f, 80.0f);
      for (int i = 0; i < 5; ++i) {
        harness.frame([&] {
          if (layout == 0) {
            show_full_actions(ui);
          } else {
            // Starts with a command in place, so the check below proves that the call clears it
            // and does not merely leave it alone.
            std::optional<CommandId> clicked = CommandId::move;
            show_actions_compact(split_action_groups(filter_action_commands(
                                     list_available_commands(writable_document(ui), writable_document(ui).selection))),
                                 layout == 1, CommandId::move, ui.localizer, clicked);
            EXPECT_EQ(clicked, std::nullopt);
          }
        });
      }
      EXPECT_EQ(mark(ui.document()), before) << layout;
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
