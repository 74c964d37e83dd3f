#pragma once
// Boxes with cuts for the cut-through tests: faces found by position, inner
// faces cut into a box side, and hollows placed inside.
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// The face whose corners all have coordinate `axis` equal to `value`.
Uuid face_at(const Mesh& mesh, int axis, float value);

// Cuts the outline into the face at coordinate `axis` = `value` (the face
// gives way to a band and an inner face); returns the inner face's id.
Uuid cut_inner_face(Mesh& mesh, int axis, float value, const std::vector<Vector3>& outline);

// A cube of `size` whose top face (z = size) carries an inner square face
// spanning lo..hi in x and y; returns that face's id in `inner`.
Mesh cube_with_inner_top_face(float size, float lo, float hi, Uuid& inner);

// An inner face on the side x = size spanning lo..hi in y and zlo..zhi in z.
Uuid cut_inner_side_face(Mesh& mesh, float size, float lo, float hi, float zlo, float zhi);

// A closed cavity: an inward-wound box from `low` to `high` added as a
// second shell.
void add_box_cavity(Mesh& mesh, Vector3 low, Vector3 high);

// Every vertex moved to s * R * p + offset, R a fixed turn about a skew axis
// so that no face stays axis-aligned.
void place_skewed(Mesh& mesh, float scale, Vector3 offset);

}  // namespace rulka::test
