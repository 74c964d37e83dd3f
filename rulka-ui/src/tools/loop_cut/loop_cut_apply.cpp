/*
 * Commits the cut with the panel's position and mirror flag; the tool is marked applied only when
 * report_outcome returns true.
 */
#include "tools/loop_cut/loop_cut_apply.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

void apply_loop_cut(UiState& ui, Document& document) {
  if (!report_outcome(ui, commit_loop_cut(document, ui.tools.loop_cut.position, ui.tools.loop_cut.mirror))) return;
  mark_tool_applied(ui.tools, PendingTool::loop_cut);
}

}  // namespace rulka::ui
