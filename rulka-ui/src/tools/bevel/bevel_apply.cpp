/*
 * Applies the bevel, at once or as a long edit, and puts its result into words. Both ways record
 * the selection's state in a BevelBefore ahead of the commit, because the message is worked out
 * from the state before the edit together with the outcome. Both finish in report_bevel, which
 * sets the status line and marks the tool as applied if the outcome changed something.
 */
#include "tools/bevel/bevel_apply.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "rulka/core/command/bevel_command.hpp"
#include "rulka/core/command/long_command.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

namespace {

// What the bevel's message reads from before the edit.
struct BevelBefore {
  SelectionMode mode = SelectionMode::object;
  std::uint8_t readiness = kBevelSelectionReady;
  std::vector<BevelObjectSnapshot> objects;
};

BevelBefore bevel_before(const Document& document) {
  return {document.selection.mode, check_bevel_selection(document), snapshot_bevel_objects(document)};
}

// What both ways of applying say and keep after the commit.
void report_bevel(UiState& ui, const Document& document, const BevelBefore& before, const EditOutcome& outcome,
                  const BevelRefusal& refusal) {
  // A bevel beyond the limit is reported as a general command failure, and the early return keeps
  // the bevel's own message from replacing that report.
  if (!outcome && outcome.error().kind == CommandFailureKind::beyond_limit) {
    report_command_failure(ui, outcome.error());
    return;
  }
  const BevelStatusMessage message =
      bevel_status_message(document, before.readiness, before.mode, outcome, before.objects, refusal);
  ui.session.status_line = bevel_status_text(ui.localizer, message);
  // The bevel's own message says why it failed.
  if (outcome_changed(outcome)) mark_tool_applied(ui.tools, PendingTool::bevel);
}

}  // namespace

void apply_bevel(UiState& ui, Document& document) {
  // Must come before the commit: afterwards the mode, readiness and objects would be read from the
  // edited document.
  const BevelBefore before = bevel_before(document);
  BevelRefusal refusal;
  const EditOutcome outcome = commit_bevel(document, ui.tools.bevel.amount, ui.tools.bevel.segments, &refusal);
  report_bevel(ui, document, before, outcome, refusal);
}

std::uint64_t bevel_edit_work(const ToolOptions& tools, const Document& document) {
  return bevel_work(document, tools.bevel.amount, tools.bevel.segments);
}

std::optional<LongApplyCompute> start_long_bevel(const UiState& ui) {
  const Document& document = ui.document();
  std::optional<BevelJob> prepared = prepare_bevel(document, ui.tools.bevel.amount, ui.tools.bevel.segments);
  if (!prepared) return std::nullopt;
  // Taken now, while the document is still unedited, since the inner callback runs later. Shared
  // ownership keeps the snapshot and the job alive for both callbacks, and the job is needed again
  // at the commit.
  const auto before = std::make_shared<const BevelBefore>(bevel_before(document));
  const auto job = std::make_shared<const BevelJob>(std::move(*prepared));
  return [job, before] {
    return finish_with(compute_bevel(*job), [job, before](UiState& state, Document& edited, BevelComputed computed) {
      // Copied out first, because computed is moved into the commit on the next line and the
      // report still needs the refusal.
      const BevelRefusal refusal = computed.refusal;
      const EditOutcome outcome = commit_bevel_result(edited, *job, std::move(computed));
      report_bevel(state, edited, *before, outcome, refusal);
    });
  };
}

std::string bevel_status_text(const Localizer& localizer, const BevelStatusMessage& message) {
  // An amount takes precedence over a count; a message with neither is a plain translated text.
  if (message.amount) return format_message(localizer, message.message_id, {{"amount", *message.amount}});
  return message.has_count ? tr_with_number(localizer, message.message_id, "count", message.count)
                           : tr(localizer, message.message_id);
}

}  // namespace rulka::ui
