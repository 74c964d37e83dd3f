/*
 * Commits the circlify options to the document and marks the tool applied only if the commit
 * succeeds, so a failure leaves this mark unset.
 */
#include "tools/circlify/circlify_apply.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

void apply_circlify(UiState& ui, Document& document) {
  const CirclifyOptions& options = ui.tools.circlify;
  if (report_outcome(ui,
                     commit_circlify(document, options.amount, options.preserve_surface, options.regular_spacing))) {
    mark_tool_applied(ui.tools, PendingTool::circlify);
  }
}

}  // namespace rulka::ui
