#pragma once
// Per-element filters the mesh algorithms share. An edge is two-ended when
// it has exactly two vertex ids; no predicate passes any other edge.
#include <cstdint>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Two-ended with both ends in the set.
bool edge_within_vertex_set(const Edge& edge, const IdSet& vertex_ids);
// Two-ended and its key used by exactly one face side.
bool is_single_use_edge(const Edge& edge, const EdgeKeyMap<std::uint64_t>& edge_uses);
// The face is selected and has an entry in the map.
bool face_selected_with_vector(const Face& face, const IdSet& selected_faces, const IdMap<Vector3>& face_vectors);
// Two-ended, both ends placed, and both strictly within 0.001 of `value` on
// the axis (0 X, 1 Y, anything else Z).
bool edge_on_axis_plane(const Edge& edge, const IdMap<Vector3>& positions, std::uint8_t axis, float value);

}  // namespace rulka
