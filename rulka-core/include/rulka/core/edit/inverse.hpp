#pragma once
// The edit that undoes a forward edit, captured before the forward edit is
// applied.
#include <expected>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// Records the current values of exactly what `forward` will overwrite, as an
// edit of the same or a neighbouring kind (CreateObjects is undone by
// DeleteObjects, DeleteObjects by a batch that re-creates the objects at
// their old positions and restores every hierarchy link, ImportSvg by a batch
// that deletes the imports and restores the material list). A batch's
// members each see the state the earlier members leave, and its inverse
// lists their inverses in reverse order.
//
// Fails with the first object (in entry order) that `forward` names and the
// document lacks; a batch also fails when a member cannot be applied.
//
// A batch is simulated on the document itself and rolled back, so the
// document is mutable here; on return it is exactly as it was.
std::expected<DocumentEdit, EditError> build_inverse_edit(Document& document, const DocumentEdit& forward);

}  // namespace rulka
