/*
 * Answers yes-or-no questions about single edges and faces from id sets, use counts and positions.
 * Missing data or an edge without exactly two vertices gives false, so callers can filter raw
 * lists without checking first.
 */
#include "rulka/core/topology/element_predicates.hpp"

#include <cmath>

namespace rulka {

bool edge_within_vertex_set(const Edge& edge, const IdSet& vertex_ids) {
  return edge.vertex_ids.size() == 2 && vertex_ids.contains(edge.vertex_ids[0]) &&
         vertex_ids.contains(edge.vertex_ids[1]);
}

bool is_single_use_edge(const Edge& edge, const EdgeKeyMap<std::uint64_t>& edge_uses) {
  if (edge.vertex_ids.size() != 2) return false;
  const auto found = edge_uses.find(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
  // An edge absent from the counts fails just as a shared one does.
  return found != edge_uses.end() && found->second == 1;
}

bool face_selected_with_vector(const Face& face, const IdSet& selected_faces, const IdMap<Vector3>& face_vectors) {
  return selected_faces.contains(face.id) && face_vectors.contains(face.id);
}

bool edge_on_axis_plane(const Edge& edge, const IdMap<Vector3>& positions, std::uint8_t axis, float value) {
  if (edge.vertex_ids.size() != 2) return false;
  for (const Uuid& id : edge.vertex_ids) {
    const auto found = positions.find(id);
    if (found == positions.end()) return false;
    const Vector3 p = found->second;
    const float c = axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
    // The bound is strict, and the negated form makes a NaN coordinate fail as well.
    if (!(std::fabs(c - value) < 0.001f)) return false;
  }
  return true;
}

}  // namespace rulka
