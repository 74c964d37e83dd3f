#include "rulka/core/mesh/face_filters.hpp"

#include <algorithm>

namespace rulka {

void remove_faces_in_set(std::vector<Face>& faces, const IdSet& ids) {
  if (faces.empty() || ids.empty()) return;
  std::erase_if(faces, [&](const Face& face) { return ids.contains(face.id); });
}

void collect_faces_touching_vertices(std::span<const Face> faces, const IdSet& vertex_ids, IdSet& out) {
  if (vertex_ids.empty()) return;
  for (const Face& face : faces) {
    if (std::any_of(face.vertex_ids.begin(), face.vertex_ids.end(),
                    [&](const Uuid& id) { return vertex_ids.contains(id); })) {
      out.insert(face.id);
    }
  }
}

}  // namespace rulka
