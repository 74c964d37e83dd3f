#pragma once
// Fluent message ids that name history entries in the Undo and Redo menus.
#include <optional>
#include <string_view>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// The message id naming a forward edit ("history-transform", ...). A batch
// is "history-visibility" when it only changes visibility (also when empty),
// else "history-edit".
std::string_view history_label(const DocumentEdit& forward);

// The label of the top undo / redo entry's forward edit; none on an empty
// stack.
std::optional<std::string_view> undo_label(const Document& document);
std::optional<std::string_view> redo_label(const Document& document);

}  // namespace rulka
