#pragma once
// Extrude's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

void apply_extrude(UiState& ui, Document& document);
// The arrow's drag extrudes one object (the core's extrude_gizmo); the
// amount then goes back to what it was before the drag, and with the flag
// clear Apply has nothing left to repeat.
void commit_extrude_drag(UiState& ui, Document& document, const request::HandleCommit& commit);

}  // namespace rulka::ui
