/*
 * Commits a flatten in the chosen mode and reports the outcome, changing no tool state itself.
 */
#include "tools/flatten/flatten_apply.hpp"
#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

void apply_flatten(UiState& ui, Document& document) {
  report_outcome(ui, commit_flatten(document, ui.tools.flatten.mode));
}

}  // namespace rulka::ui
