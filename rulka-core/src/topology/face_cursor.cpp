/*
 * Steps the cursor past each face it examines, so repeated calls yield each remaining match once
 * and then nullptr.
 */
#include "rulka/core/topology/face_cursor.hpp"

namespace rulka {

const Face* next_selected_face_with_uvs(FaceCursor& cursor, const std::set<Uuid>& face_ids) {
  while (cursor.position < cursor.faces.size()) {
    const Face& face = cursor.faces[cursor.position++];
    if (face_ids.contains(face.id) && face.uvs.size() == face.vertex_ids.size()) return &face;
  }
  return nullptr;
}

}  // namespace rulka
