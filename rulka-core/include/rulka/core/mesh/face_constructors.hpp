#pragma once
// Constructors of brand-new faces: a fresh id, no material, no paint, and
// default corner coordinates. Appending the face and regenerating edges stay
// the caller's work.
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The circle layout of a face's own UVs: corner i of n at
// (0.5 cos a + 0.5, 0.5 sin a + 0.5), a = 2 (i/n * pi32), corner 0 at (1, 0.5).
std::vector<Vector2> polygon_uv_layout(std::size_t corner_count);

// Quads get (0,0), (1,0), (1,1), (0,1); other counts the circle layout.
Face new_face(std::vector<Uuid> corners);
// The circle layout for every corner count, quads included.
Face new_face_polygon_uvs(std::vector<Uuid> corners);
// No corner coordinates at all.
Face new_face_without_uvs(std::vector<Uuid> corners);

}  // namespace rulka
