#pragma once
// Hiding and revealing objects, faces and layers. Nothing is deleted: hidden
// objects keep their place and hidden faces stay in the mesh, left out of
// the evaluated mesh. Each command is one undo step of its own, or changes
// nothing; only a vanished object gives a failure.
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Face mode: the selected faces of the selected objects join their objects'
// hidden sets (ids of vanished faces leave them); the face selection empties.
[[nodiscard]] EditOutcome hide_selected_faces(Document& document);

// Face mode: the selected objects' hidden faces show again and become the
// face selection, the first of the first object active.
[[nodiscard]] EditOutcome unhide_faces(Document& document);

// Face mode: hide_selected_faces. Object mode: the selected objects are
// hidden, and they and their descendants leave the selection.
[[nodiscard]] EditOutcome hide_selected(Document& document);

// Face mode: hide_unselected_faces. Object mode: every object that is not
// selected, nor a descendant or ancestor of a selected one, is hidden.
[[nodiscard]] EditOutcome hide_unselected(Document& document);

// Every object, face and layer shows again; the selection stays.
[[nodiscard]] EditOutcome reveal_all(Document& document);

bool can_hide_selected(const Document& document);
bool can_hide_unselected(const Document& document);
// Some object or layer is hidden, or some object has hidden faces.
bool has_hidden_content(const Document& document);

}  // namespace rulka
