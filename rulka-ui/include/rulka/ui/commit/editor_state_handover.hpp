#pragma once
// Hands a project's saved view state to the interface when the project is
// put in place (at start-up, after open, revert and new): the grid and the
// projection to the interface state, the selection and the active tool to
// the document. Makes no history entry and cannot fail: odd grid values are
// sanitised, stale ids dropped, and a refused tool leaves the tool as
// `activate_tool` decides.
#include "rulka/core/document/editor_state.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

void apply_editor_state_to_ui(UiState& ui, const EditorState& state);

}  // namespace rulka::ui
