#pragma once
// Triangle winding and planar face coordinates shared by the export writers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::format {

// Three indices into a position list; their order is the winding. Reversing
// a triangle swaps its second and third index, the first never moves.
using ExportTriangle = std::array<std::uint64_t, 3>;

// Makes the winding of every connected piece consistent without depending
// on where the origin of `positions` lies.
//
// Pieces are walked depth first from the first unvisited triangle in list
// order; only an edge used by exactly two triangles carries orientation
// (boundary and non-manifold edges do not), and a neighbour that runs the
// shared edge the same way as the current triangle is reversed. Each piece
// then faces the way its stored triangles (those before `stored_count`; the
// rest, such as the closing fans of the vertex-colour OBJ, have no winding
// of their own) already agreed on. Where they disagreed, rays from the
// piece's largest triangles decide by the parity of the surfaces they cross,
// and for an open sheet the rays cannot settle, the larger stored area wins.
// So a consistently wound mesh keeps its winding, open or closed, whatever
// its pieces; only a closed mesh (every edge used by exactly two triangles)
// whose volume is negative is turned over as a whole. Every index must be
// below positions.size(). Linear in the triangle count, but for the rays of
// inconsistent pieces (bounded by a budget of tests): edges are grouped by
// counting sort on their smaller index, not hashed.
void orient_export_triangles(std::vector<ExportTriangle>& triangles, std::span<const Vector3> positions,
                             std::size_t stored_count = SIZE_MAX);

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
