#pragma once
// Push/Pull's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

void apply_push_pull(UiState& ui, Document& document);
// The drag's distance is used up by its commit: the amount goes back to
// what it was before the drag, and with the flag clear Apply has nothing
// left to repeat.
void commit_push_pull_drag(UiState& ui, Document& document, const request::HandleCommit& commit);

}  // namespace rulka::ui
