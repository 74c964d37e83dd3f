/*
 * Revolves the profile into an object. With fewer than two points it returns without a report, and
 * a failed creation is reported and leaves the points in place for another try.
 */
#include "tools/lathe/lathe_apply.hpp"
#include "rulka/core/command/lathe_object.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

void apply_lathe(UiState& ui, Document& document) {
  const LatheOptions& lathe = ui.tools.lathe;
  if (lathe.points.size() < 2) return;
  const EditOutcome outcome = create_lathe_array_object(document, lathe.points, lathe.segments,
                                                        lathe.profile_subdivisions, lathe.bottom_cap, lathe.top_cap);
  if (!outcome) {
    report_command_failure(ui, outcome.error());
    return;
  }
  ui.tools.lathe.points.clear();
}

}  // namespace rulka::ui
