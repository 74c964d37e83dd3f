#include "rulka/core/mesh/face_filters.hpp"

#include <algorithm>

namespace rulka {

void remove_faces_in_set(std::vector<Face>& faces, const IdSet& ids) {
  if (faces.empty() || ids.empty()) return;
  std::erase_if(faces, [&](const Face& face) { return ids.contains(face.id); });
}

}  // namespace rulka
