#pragma once
// Whether a candidate bevel mesh is sound and free of crossing geometry: the
// stricter acceptance test of the edge bevel's face-loop candidate.
//
// Works on the fan triangles (corner 0, i, i + 1) of every face, leaving out
// triangles whose doubled area is at most 1e-4. Two triangles of different
// faces intersect when an edge of one passes through the other's interior, or
// when they lie in one plane and their outlines cross or one holds the
// other's first corner. Triangles that share a vertex are also caught when
// they fold onto each other in one plane, or when an edge pierces the other.
//
// Candidate pairs come from a uniform grid over the triangles' boxes, so the
// cost grows with the number of overlapping boxes, not with T².
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// True when the mesh passes validate_mesh and no two triangles intersect.
bool is_free_of_self_intersections(const Mesh& mesh);

// Möller–Trumbore with margins: true only when the segment p -> q crosses the
// triangle's plane strictly between its ends (1e-4 < t < 0.9999) and inside
// the triangle away from its edges and corners.
bool segment_crosses_triangle(Vector3 p, Vector3 q, Vector3 t0, Vector3 t1, Vector3 t2);

}  // namespace rulka
