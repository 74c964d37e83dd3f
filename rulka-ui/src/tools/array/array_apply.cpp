#include "tools/array/array_apply.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "tools/array/array.hpp"

namespace rulka::ui {

void apply_array(UiState& ui, Document& document) {
  if (report_outcome(ui, commit_array_copies(document, ui.tools.array.count, array_copy_options(ui.tools.array)))) {
    end_viewport_drag(ui.view);
  }
}

}  // namespace rulka::ui
