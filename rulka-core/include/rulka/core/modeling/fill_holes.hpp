#pragma once
// Closing holes: loops of edges become new faces. The entry points choose
// which loops to close and hand them, as groups of edge ids, to
// close_edge_loops. A loop of 3 or 4 vertices, or a flat convex one, becomes
// one polygon; any other loop is cut into triangles by ear clipping. Vertices
// and existing faces are never changed; new faces have a fresh id, no
// material, no paint and the circle layout of corner coordinates. The result
// keeps the mesh id, appends the new faces after the old ones and re-derives
// the edges (old edges keep their ids and creases). Nothing when no face was
// added.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/ear_clipping.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Every hole: each connected group of open edges (edges one face side uses).
std::optional<MeshEditResult> fill_all_holes(const Mesh& mesh);

// The holes whose group of open edges holds at least one of `edge_ids`.
std::optional<MeshEditResult> fill_holes_touching_selection(const Mesh& mesh, const IdSet& edge_ids);

// The closed, unbranched cycles (3 edges or more) that the given edges form,
// open or not. Nothing when some id names no edge of the mesh.
std::optional<MeshEditResult> fill_selected_edge_chains(const Mesh& mesh, const IdSet& edge_ids);

}  // namespace rulka
