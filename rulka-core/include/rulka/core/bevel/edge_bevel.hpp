#pragma once
// Edge-mode bevel of one object: sorts the selected edges into complete face
// loops, disjoint edges, closed loops, one shared corner or chains, and tries
// the builders for that kind in a fixed order, keeping the first candidate
// that passes the acceptance test (closed input meshes only accept closed
// candidates).
#include <cstdint>
#include <optional>
#include <span>

#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka {

// Nothing for a bad amount, no selected two-vertex edge of the mesh, or when
// every builder of the selection's kind refuses. Segments are taken as 1 to 8.
std::optional<BevelResult> bevel_edges(const Mesh& mesh, const IdSet& selected_edge_ids, float amount,
                                       std::uint8_t segments);

// The faces, joined across unselected sides into pieces and taken smallest
// piece first, that together use every `selected` side exactly once: a cap
// of several faces inside its outline and the rims of its holes. Nothing
// when the sides bound no such region (a loop around a torus's tube, a path
// that does not close, three sides of a quad).
std::optional<IdSet> faces_bounded_by_edges(const Mesh& mesh, const EdgeKeySet& selected);

// Cuts off the corner shared by all `edges` (every one contains `corner`):
// a new vertex on each edge at min(amount, 0.45 length) from the corner, the
// faces between two selected edges reshaped, a cap face over the new
// vertices; quads among the result faces are then subdivided segments - 1
// times. Nothing when a face at the corner has only one of its two corner
// edges selected, two or fewer faces are reshaped, or the candidate fails.
std::optional<BevelResult> truncate_shared_corner(const Mesh& mesh, std::span<const Edge> edges, const Uuid& corner,
                                                  float amount, std::uint8_t segments, bool require_closed);

}  // namespace rulka
