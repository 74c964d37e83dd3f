/*
 * Commits an extrusion along two paths: Apply uses the values held in the tool options, a released
 * arrow drag uses those carried by its request. Either way the tool's state changes only after a
 * successful commit.
 */
#include "tools/extrude/extrude_apply.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

void apply_extrude(UiState& ui, Document& document) {
  if (!report_outcome(ui, commit_extrude(document, ui.tools.extrude.amount, ui.tools.extrude.per_face))) return;
  mark_tool_applied(ui.tools, PendingTool::extrude);
}

void commit_extrude_drag(UiState& ui, Document& document, const request::HandleCommit& commit) {
  if (report_outcome(ui, commit_extrude_gizmo(document, commit.amount, commit.per_face))) {
    mark_tool_committed(ui.tools, PendingTool::extrude, document);
    ui.tools.extrude.amount = commit.amount;
  }
}

}  // namespace rulka::ui
