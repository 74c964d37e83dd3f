#include "rulka/core/topology/covered_faces.hpp"

#include <algorithm>

#include "rulka/core/mesh/edges.hpp"

namespace rulka {

namespace {

// Face or paint mode: the face is selected. Edge mode: one of its sides is in
// `selected_edge_keys` (two corners or more). Vertex mode: one of its corners
// is a selected vertex. Any other mode: never.
bool face_covered_by_selection(const SelectionState& selection, const std::set<EdgeKey>& selected_edge_keys,
                               const Face& face) {
  switch (selection.mode) {
    case ComponentSelectionMode::face:
    case ComponentSelectionMode::paint: return selection.face_ids.contains(face.id);
    case ComponentSelectionMode::edge: {
      if (face.vertex_ids.size() < 2) return false;
      const auto keys = next_face_edge_key(face.vertex_ids);
      return std::ranges::any_of(keys, [&](const EdgeKey& key) { return selected_edge_keys.contains(key); });
    }
    case ComponentSelectionMode::vertex:
      return !selection.vertex_ids.empty() &&
             std::ranges::any_of(face.vertex_ids, [&](const Uuid& id) { return selection.vertex_ids.contains(id); });
    case ComponentSelectionMode::object:
    case ComponentSelectionMode::camera:
    case ComponentSelectionMode::scene: return false;
  }
  return false;
}

}  // namespace

std::vector<Uuid> covered_face_ids(const SelectionState& selection, const std::set<EdgeKey>& selected_edge_keys,
                                   std::span<const Face> faces) {
  std::vector<Uuid> ids;
  for (const Face& face : faces) {
    if (face_covered_by_selection(selection, selected_edge_keys, face)) ids.push_back(face.id);
  }
  return ids;
}

}  // namespace rulka
