#pragma once
// The document's direct selection operations: mode switch, object select,
// viewport picks, clear, restore, element checks and the object panels treat
// as current. They change only the selection and record no history step;
// most clear the stored coalescing key so the next commit opens a new step.
// (A command's own selected elements of one mesh come from mesh_edge_ids_in
// and mesh_face_ids_in, rulka/core/command/handler_frame.hpp.)
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/command/viewport_pick.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/hierarchy.hpp"

namespace rulka {

// How a pick combines with the selection: replace, add or remove the id.
using SelectionOperation = SelectionChange;

// The selection converted to `mode` (elements that no longer exist dropped,
// the component selection carried over). Clears the stored key.
void set_selection_mode(Document& document, SelectionMode mode);

// Object mode with the object alone selected and active when the document
// has it (visibility not consulted), else nothing selected. Clears the key.
void select_object(Document& document, const std::optional<Uuid>& object_id);

// A viewport click. Nothing picked: replace empties the selection (mode
// kept), add and remove change nothing. A face pick in paint mode stays in
// paint mode and an object pick in scene mode in scene mode; otherwise the
// mode becomes the pick's kind. A pick that names no visible object, an
// element its mesh lacks, or a kind the mode cannot take (camera mode takes
// none) changes nothing. Clears the key in every case.
void select_picked_element(Document& document, const ViewportPick& pick, SelectionOperation operation);

// Empties the four sets and active ids; the mode stays. Clears the key.
void clear_selection(Document& document);

// Installs `selection` without what the document lacks; the key stays.
void assign_sanitized_selection(Document& document, const SelectionState& selection);

// Whether the first object with the reference's id whose own flag is visible
// holds the element (any kind but 1, 2 and 3 needs none).
bool has_element(std::span<const SceneObject> objects, const ViewportPick& element);

// The references for which has_element holds, in order. Each object's
// elements of a kind are gathered once, so a box over a big mesh costs a
// pass over the mesh rather than a search of it per reference.
std::vector<ViewportPick> keep_existing_elements(std::span<const SceneObject> objects,
                                                 std::span<const ViewportPick> references);

// The active object when it is selected, else any selected object, looked
// up in document order; null when none.
const SceneObject* active_or_first_selected(const Document& document);

}  // namespace rulka
