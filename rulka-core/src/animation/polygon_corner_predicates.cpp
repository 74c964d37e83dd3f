/*
 * Tells whether the side leaving corner i, which wraps from the last corner to the first, is in a
 * key set.
 */
#include "rulka/core/animation/polygon_corner_predicates.hpp"

namespace rulka {

bool face_corner_edge_in_set(std::span<const Uuid> face_vertex_ids, std::size_t i, const EdgeKeySet& keys) {
  if (keys.empty()) return false;
  const std::size_t n = face_vertex_ids.size();
  return keys.contains(make_edge_key(face_vertex_ids[i], face_vertex_ids[(i + 1) % n]));
}

}  // namespace rulka
