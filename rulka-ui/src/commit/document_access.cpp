/*
 * Unwraps a session, or the session inside the UI state, to its mutable document.
 */
#include "rulka/ui/commit/document_access.hpp"

namespace rulka::ui {

Document& writable_document(DocumentSession& session) { return session.editor_; }
Document& writable_document(UiState& ui) { return writable_document(ui.session); }

}  // namespace rulka::ui
