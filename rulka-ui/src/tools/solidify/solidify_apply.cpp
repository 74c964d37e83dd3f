/*
 * Commits the thickness with its side folded into the sign, inward being negative; the tool is
 * marked applied only after report_outcome returns true.
 */
#include "tools/solidify/solidify_apply.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "tools/solidify/solidify.hpp"

namespace rulka::ui {

void apply_solidify(UiState& ui, Document& document) {
  if (!report_outcome(ui, commit_solidify(document, signed_solidify_thickness(ui.tools.solidify)))) return;
  mark_tool_applied(ui.tools, PendingTool::solidify);
}

}  // namespace rulka::ui
