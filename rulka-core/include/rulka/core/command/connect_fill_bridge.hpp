#pragma once
// Commands on exactly one selected object: connect two vertices, fill, and
// bridge two edges or two faces. A selected object the document lacks fails
// with its id; every other unmet precondition changes nothing. Element
// counts are taken over the target mesh's own elements, so stale ids left in
// the selection (for example after symmetrize) are not counted.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Vertex mode, two vertices of the one selected object: joined by an edge
// (faces between them split). Both stay selected.
[[nodiscard]] EditOutcome connect_selected_vertices(Document& document);

// Vertex mode: one face through the selected vertices. Edge mode: the holes
// touching the selected edges, else the loops they form, else one face
// through their vertices. The selection stays.
[[nodiscard]] EditOutcome smart_fill(Document& document);

// Edge mode with two edges: one face between them. Face mode with two
// faces: a tube between their loops. Ends in face mode with the new faces.
[[nodiscard]] EditOutcome bridge_edge_loops(Document& document);

}  // namespace rulka
