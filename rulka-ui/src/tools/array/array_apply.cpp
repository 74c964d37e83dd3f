/*
 * Commits the array's copies, either at once or as a long edit that prepares a job from the
 * document, computes the copies from that job and commits them in a final callback. Both ways take
 * their options from array_copy_options and end in report_array, so they treat the outcome alike.
 */
#include "tools/array/array_apply.hpp"

#include <memory>
#include <utility>

#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/long_command.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "tools/array/array.hpp"

namespace rulka::ui {

namespace {

void report_array(UiState& ui, const EditOutcome& outcome) {
  // The viewport drag ends only if report_outcome returns true; otherwise it is left as it was.
  if (report_outcome(ui, outcome)) end_viewport_drag(ui.view);
}

}  // namespace

void apply_array(UiState& ui, Document& document) {
  report_array(ui, commit_array_copies(document, ui.tools.array.count, array_copy_options(ui.tools.array)));
}

std::uint64_t array_edit_work(const ToolOptions& tools, const Document& document) {
  return array_work(document, tools.array.count);
}

std::optional<LongApplyCompute> start_long_array(const UiState& ui) {
  std::optional<ArrayJob> prepared =
      prepare_array_copies(ui.document(), ui.tools.array.count, array_copy_options(ui.tools.array));
  if (!prepared) return std::nullopt;
  // The returned callback captures this shared job and not ui, so it keeps what it computes from
  // alive after this function has returned.
  const auto job = std::make_shared<const ArrayJob>(std::move(*prepared));
  return [job] {
    ArrayComputed computed = compute_array_copies(*job);
    // The document's copies are made here, not in the commit that holds the window.
    make_array_objects(computed);
    return finish_with(std::move(computed), [](UiState& state, Document& document, ArrayComputed made) {
      report_array(state, commit_array_result(document, std::move(made)));
    });
  };
}

}  // namespace rulka::ui
