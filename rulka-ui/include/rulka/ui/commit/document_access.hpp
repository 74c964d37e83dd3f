#pragma once
// The one way to the editor document for writing. Only the commit step
// (this folder) calls it; tests reach it through rulka/ui/test_document.hpp.
// A build check (UiSources.OnlyTheCommitStepWrites) keeps it that way: the
// folders that draw sit below this one and cannot include it.
#include "rulka/core/document/document.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

Document& writable_document(DocumentSession& session);
Document& writable_document(UiState& ui);

}  // namespace rulka::ui
