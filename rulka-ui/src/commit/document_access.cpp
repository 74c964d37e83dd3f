#include "rulka/ui/commit/document_access.hpp"

namespace rulka::ui {

Document& writable_document(UiState& ui) { return ui.editor_; }

}  // namespace rulka::ui
