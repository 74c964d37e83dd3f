#pragma once
// Triangle winding and planar face coordinates shared by the export writers.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::format {

// Three indices into a position list; their order is the winding. Reversing
// a triangle swaps its second and third index, the first never moves.
using ExportTriangle = std::array<std::uint64_t, 3>;

// Makes the winding of every connected piece consistent, then reverses a
// piece whose signed volume (about the origin of `positions`) is negative.
//
// Pieces are walked depth first from the first unvisited triangle in list
// order; only an edge used by exactly two triangles carries orientation
// (boundary and non-manifold edges do not), and a neighbour that runs the
// shared edge the same way as the current triangle is reversed. The volume
// is the sum, in pop order and 32-bit floats from -0, of
// P[i0] . (P[i1] x P[i2]) / 6. Every index must be below positions.size().
// Linear in the triangle count: edges are grouped by counting sort on their
// smaller index, not hashed.
void orient_export_triangles(std::vector<ExportTriangle>& triangles, std::span<const Vector3> positions);

// Coordinates of a polygon in its own plane, each in [0, 1]: the first along
// the bitangent, the second along the tangent of the Newell normal ((0, 1, 0)
// when its length is at most 1e-4); the tangent is the longest of Y, X, Z
// projected off the normal (ties keep the earlier). Empty below 3 points; a
// NaN coordinate takes no part in the bounds.
std::vector<Vector2> planar_face_uvs(std::span<const Vector3> points);

// Even-odd crossing test; an edge level with the point (|dy| <= 1e-6) never
// counts.
bool polygon_contains_point(std::span<const Vector2> polygon, Vector2 point);

}  // namespace rulka::format
