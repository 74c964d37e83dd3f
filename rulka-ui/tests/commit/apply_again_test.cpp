// Apply after Apply, for every tool with an Apply button, with the edit run
// in the commit step and as a long edit: after the first Apply the button is
// still enabled, a second click adds a second undo step, and both ways end
// in the same document.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "panels/panel_fixture.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/long_edit.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/panels/tool_footers.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::footer_button_id;
using testing::PanelView;

constexpr std::uint64_t kEverythingLong = 0;
constexpr std::uint64_t kNothingLong = std::numeric_limits<std::uint64_t>::max();

// Selects the starter box's components `indices` in `mode` (its whole
// object in object mode).
void select_box(UiState& ui, SelectionMode mode, std::vector<std::size_t> indices = {}) {
  Document& document = writable_document(ui);
  set_selection_mode(document, mode);
  const SceneObject& box = document.model.objects.front();
  SelectionState& selection = document.selection;
  selection.object_ids = {box.id};
  selection.active_object_id = box.id;
  for (const std::size_t i : indices) {
    if (mode == SelectionMode::face) {
      selection.face_ids.insert(box.mesh.faces[i].id);
      selection.active_face_id = box.mesh.faces[i].id;
    } else if (mode == SelectionMode::edge) {
      selection.edge_ids.insert(box.mesh.edges[i].id);
      selection.active_edge_id = box.mesh.edges[i].id;
    }
  }
}

struct Case {
  CommandId tool;
  std::function<void(UiState&)> setup;
  // Whether the tool stays on after its Apply; else the edit ends in Move.
  bool stays = true;
};

// Two faces of the box that share an edge: not planar, and their outline
// no circle, so Flatten and Circlify have work each time.
std::vector<std::size_t> adjacent_faces(const UiState& ui) {
  const Mesh& mesh = ui.document().model.objects.front().mesh;
  for (std::size_t j = 1; j < mesh.faces.size(); ++j) {
    for (const Uuid& a : mesh.faces[0].vertex_ids) {
      for (const Uuid& b : mesh.faces[j].vertex_ids) {
        if (a == b) return {0, j};
      }
    }
  }
  return {0};
}

std::vector<Case> apply_cases() {
  const auto face = [](UiState& ui) { select_box(ui, SelectionMode::face, {0}); };
  const auto two_faces = [](UiState& ui) { select_box(ui, SelectionMode::face, adjacent_faces(ui)); };
  const auto edge = [](UiState& ui) { select_box(ui, SelectionMode::edge, {0}); };
  const auto object = [](UiState& ui) { select_box(ui, SelectionMode::object); };
  return {
      // A chamfer thin enough on a large box that a second one still fits.
      {CommandId::bevel,
       [=](UiState& ui) {
         writable_document(ui).model.objects.front().mesh = build_box_mesh(2.0f);
         object(ui);
         ui.tools.bevel.amount = 0.05f;
         ui.tools.bevel.segments = 1;
       }},
      {CommandId::array,
       [=](UiState& ui) {
         object(ui);
         ui.tools.array.count = 3;
       },
       false},
      {CommandId::offset, face},
      {CommandId::flatten, two_faces},
      {CommandId::circlify, two_faces, false},
      {CommandId::push_pull, face},
      {CommandId::extrude, face},
      {CommandId::inset, face},
      {CommandId::arc, face, false},
      {CommandId::loop_cut, edge, false},
      {CommandId::edge_slide,
       [=](UiState& ui) {
         edge(ui);
         ui.tools.edge_slide.amount = 0.3f;
       }},
      {CommandId::solidify, face, false},
  };
}

// What a user sees after each of two clicks on Apply.
struct Outcome {
  std::size_t first_steps = 0;  // undo steps added by the first click
  CommandId tool_after_first = CommandId::move;
  bool enabled_after_first = false;
  std::size_t steps = 0;  // added by both
  std::uint64_t hash = 0;
  std::optional<std::string> status;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome apply_twice(const Case& c, const ProjectModel& start, std::uint64_t long_from) {
  const ScopedSeededIds seed(2024);
  UiState ui = UiState::create(start);
  ui.session.long_edit_work = long_from;
  c.setup(ui);
  activate_command_tool(ui, c.tool);
  // Below the long edit size the tool opened with a preview, which took ids
  // of its own: both runs apply from the same ids.
  const ScopedSeededIds apply_seed(2025);
  PanelView view([&] { show_actions_tool_footer(ui.tools, panel_context(ui)); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const std::string apply = tr(ui.localizer, apply_caption_id(c.tool));
  const auto apply_at = view.find(footer_button_id(apply), 40.0f);
  EXPECT_TRUE(apply_at);
  if (!apply_at) return {};
  const auto click_apply = [&] {
    view.click(*apply_at);
    wait_for_long_edit(ui);
    view.frame();
  };
  const std::size_t undo = undo_depth(ui.document());
  click_apply();
  Outcome outcome;
  outcome.first_steps = undo_depth(ui.document()) - undo;
  outcome.tool_after_first = ui.document().active_tool;
  // ImGui hovers a greyed button too, and marks the hover disabled.
  view.harness.gui.input.mouse_pos = *apply_at;
  view.frame();
  view.harness.frame([&] {
    show_actions_tool_footer(ui.tools, panel_context(ui));
    outcome.enabled_after_first = GImGui->HoveredId == footer_button_id(apply)() && !GImGui->HoveredIdDisabled;
  });
  view.harness.gui.input.mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
  click_apply();
  outcome.steps = undo_depth(ui.document()) - undo;
  outcome.hash = format::project_hash(ui.document().model);
  outcome.status = ui.session.status_line;
  return outcome;
}

TEST(ApplyAgain, RepeatsTheEditBelowAndAboveTheLongEditSize) {
  const std::vector<Case> cases = apply_cases();
  // Every tool with an Apply button has its row here.
  for (const ToolRow& row : tool_rows()) {
    if (row.apply_caption.empty()) continue;
    bool covered = false;
    for (const Case& c : cases) covered = covered || c.tool == row.id;
    EXPECT_TRUE(covered) << get_command_identifier(row.id);
  }
  const ProjectModel start = new_document();
  for (const Case& c : cases) {
    SCOPED_TRACE(get_command_identifier(c.tool));
    const Outcome small = apply_twice(c, start, kNothingLong);
    EXPECT_EQ(small.first_steps, 1u);
    if (c.stays) {
      EXPECT_EQ(small.tool_after_first, c.tool);
      EXPECT_TRUE(small.enabled_after_first);
      EXPECT_EQ(small.steps, 2u);
    } else {
      EXPECT_EQ(small.tool_after_first, CommandId::move);
      EXPECT_EQ(small.steps, 1u);
    }
    // As a long edit where the tool has one: the same, step for step.
    const Outcome long_run = apply_twice(c, start, kEverythingLong);
    EXPECT_EQ(long_run.first_steps, small.first_steps);
    EXPECT_EQ(long_run.tool_after_first, small.tool_after_first);
    EXPECT_EQ(long_run.enabled_after_first, small.enabled_after_first);
    EXPECT_EQ(long_run.steps, small.steps);
    EXPECT_EQ(long_run.hash, small.hash);
    EXPECT_EQ(long_run.status, small.status);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
