#pragma once
// A tool's share of the commit step: its Apply and the commit of a released
// handle drag. The commit step (commit/) calls them after the GUI pass and
// hands them the document; nothing that draws does. The files that hold
// them (tools/<tool>/<tool>_apply.cpp) are the only ones of a tool that name
// a mutable document: the build check UiSources.OnlyTheCommitStepWrites
// names them beside the commit step.
#include "rulka/core/document/document.hpp"
#include "rulka/ui/state/requests.hpp"

namespace rulka::ui {

struct UiState;

// Commits the tool with its option values as one undo step and reports the
// outcome on the status line.
using ToolApply = void (*)(UiState& ui, Document& document);
// Commits a handle drag released after moving (`commit.amount`).
using HandleDragCommit = void (*)(UiState& ui, Document& document, const request::HandleCommit& commit);

}  // namespace rulka::ui
