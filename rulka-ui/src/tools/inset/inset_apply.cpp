/*
 * Commits the inset at the clamped amount and marks the tool applied only when `report_outcome`
 * returns true; otherwise it returns before the mark.
 */
#include "tools/inset/inset_apply.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "tools/inset/inset.hpp"

namespace rulka::ui {

void apply_inset(UiState& ui, Document& document) {
  const InsetAmount inset = clamp_inset_amount(ui.tools.inset, document);
  if (!report_outcome(ui, commit_inset(document, inset.amount, inset.as_region))) return;
  mark_tool_applied(ui.tools, PendingTool::inset);
}

}  // namespace rulka::ui
