#pragma once
// Merge: selected vertices, edges or faces of each selected object become
// one element, chosen by the selection mode.
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Vertex mode: merge_selected_vertices without moving the survivor. Edge
// and face mode: the faces along the selected edges, or the selected faces,
// become one face per object, then selected in face mode. Other modes do
// nothing.
[[nodiscard]] EditOutcome merge_selection(Document& document);

// The selected vertices of each selected object collapse onto one: the
// active vertex when it is selected and on that mesh, else the first
// selected vertex in mesh order; `at_center` moves it to their mean. Ends
// in vertex mode with the survivors selected.
[[nodiscard]] EditOutcome merge_selected_vertices(Document& document, bool at_center);

}  // namespace rulka
