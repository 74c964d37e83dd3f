#pragma once
// Faces and edges carried onto other vertex ids: copies with fresh ids, and
// the weld's collapse of merged corners.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Old vertex id -> a fresh id, one made per vertex in list order.
IdMap<Uuid> fresh_vertex_id_map(std::span<const Vertex> vertices);

// A copy with a fresh id and every corner mapped (UVs, material and paint
// copied); nothing when a corner has no mapping.
std::optional<Face> remap_face_to_new_vertices(const Face& face, const IdMap<Uuid>& id_map);

// A copy with a fresh id, the same crease and every vertex id mapped;
// nothing when one has no mapping.
std::optional<Edge> remap_edge_to_new_vertices(const Edge& edge, const IdMap<Uuid>& id_map);

// remap_edge_to_new_vertices over the list, dropping edges it rejects.
std::vector<Edge> remap_edges_with_fresh_ids(std::span<const Edge> edges, const IdMap<Uuid>& id_map);

// The face after a weld (`weld_map`: vertex id -> its group's representative):
// unmapped corners dropped, consecutive equal corners collapsed (also the
// last onto the first), each kept corner keeping its UV (face_corner_uvs).
// It keeps its id, material and paint, and always has one UV per corner.
// Nothing unless at least 3 pairwise distinct corners remain.
std::optional<Face> weld_face_through_map(const Face& face, const IdMap<Uuid>& weld_map);

}  // namespace rulka
