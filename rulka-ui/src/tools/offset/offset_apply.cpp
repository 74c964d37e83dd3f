/*
 * Commits the offset by the chosen amount and axis; the pending state is touched only after
 * report_outcome returns true.
 */
#include <utility>

#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "tools/offset/offset_apply.hpp"

namespace rulka::ui {

void apply_offset(UiState& ui, Document& document) {
  if (report_outcome(ui, commit_offset(document, ui.tools.offset.amount, std::to_underlying(ui.tools.offset.axis)))) {
    mark_tool_applied(ui.tools, PendingTool::offset);
  }
}

}  // namespace rulka::ui
