/*
 * Commits a push or pull from two sources: the panel's amount on Apply, or the distance carried by
 * a released drag's request. A false result from report_outcome leaves the tool options as they
 * were.
 */
#include "tools/push_pull/push_pull_apply.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

void apply_push_pull(UiState& ui, Document& document) {
  if (report_outcome(ui, commit_push_pull(document, ui.tools.push_pull.amount))) {
    mark_tool_applied(ui.tools, PendingTool::push_pull);
  }
}

void commit_push_pull_drag(UiState& ui, Document& document, const request::HandleCommit& commit) {
  if (report_outcome(ui, commit_push_pull(document, commit.amount))) {
    mark_tool_committed(ui.tools, PendingTool::push_pull, document);
    ui.tools.push_pull.amount = commit.amount;
  }
}

}  // namespace rulka::ui
