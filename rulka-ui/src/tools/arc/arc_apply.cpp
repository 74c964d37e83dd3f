/*
 * Commits the arc with the tool's segments, height and direction, and marks the tool as applied
 * only when report_outcome accepts the result.
 */
#include <utility>

#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "tools/arc/arc_apply.hpp"

namespace rulka::ui {

void apply_arc(UiState& ui, Document& document) {
  const ArcOptions& arc = ui.tools.arc;
  if (!report_outcome(ui, commit_arc(document, arc.segments, arc.amount, std::to_underlying(arc.direction)))) return;
  mark_tool_applied(ui.tools, PendingTool::arc);
}

}  // namespace rulka::ui
