#include <optional>
#include <vector>

#include "rulka/core/command/bevel_command.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "tools/bevel/bevel_apply.hpp"

namespace rulka::ui {

void apply_bevel(UiState& ui, Document& document) {
  const SelectionMode mode = document.selection.mode;
  const std::uint8_t readiness = check_bevel_selection(document);
  const std::vector<BevelObjectSnapshot> before = snapshot_bevel_objects(document);
  std::optional<float> smallest_amount;
  const EditOutcome outcome = commit_bevel(document, ui.tools.bevel.amount, ui.tools.bevel.segments, &smallest_amount);
  if (!outcome && outcome.error().kind == CommandFailureKind::beyond_limit) {
    report_command_failure(ui, outcome.error());
    return;
  }
  const BevelStatusMessage message = bevel_status_message(document, readiness, mode, outcome, before, smallest_amount);
  ui.session.status_line = bevel_status_text(ui.localizer, message);
  // The bevel's own message says why it failed.
  if (outcome_changed(outcome)) {
    mark_tool_applied(ui.tools, PendingTool::bevel);
  }
}

std::string bevel_status_text(const Localizer& localizer, const BevelStatusMessage& message) {
  if (message.amount) return format_message(localizer, message.message_id, {{"amount", *message.amount}});
  return message.has_count ? tr_with_number(localizer, message.message_id, "count", message.count)
                           : tr(localizer, message.message_id);
}

}  // namespace rulka::ui
