/*
 * Cuts the face with a copy of the placed points and clears the list only on success, so a refused
 * cut keeps them.
 */
#include "tools/knife/knife_apply.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

void apply_knife(UiState& ui, Document& document) {
  if (!ui.tools.knife_points) return;
  const KnifePoints input = *ui.tools.knife_points;
  if (report_outcome(ui, commit_tool_mesh_change(document, input.object_id, input.face_id, input.points))) {
    ui.tools.knife_points.reset();
  }
}

}  // namespace rulka::ui
