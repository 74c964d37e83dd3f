/*
 * Commits the edge slide at the current amount; a failed commit returns before the tool is marked
 * applied.
 */
#include "tools/edge_slide/edge_slide_apply.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

void apply_edge_slide(UiState& ui, Document& document) {
  if (!report_outcome(ui, commit_edge_slide(document, ui.tools.edge_slide.amount))) return;
  mark_tool_applied(ui.tools, PendingTool::edge_slide);
}

}  // namespace rulka::ui
