#pragma once
// Bevelling a whole object: every face is inset within its plane, a band of
// profile quads fills the gap along each edge, each vertex on three or more
// faces is capped by a corner patch (or a fan), and open edges get a rim quad
// back to the input edge.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka {

// One corner of an inset face: its inset vertex and the face's material.
struct CornerRecord {
  Uuid inset_vertex;
  std::optional<Uuid> material;
};

// vertex id -> input vertex; a later duplicate id replaces an earlier one.
IdMap<Vertex> index_vertices_by_id(const std::vector<Vertex>& vertices);

// The profile from inset corner `from` to inset corner `to` around the input
// vertex `corner` (every id must be in its map); at least one segment.
std::vector<Vertex> profile_between_corners(const BevelPositions& positions, const IdMap<Vertex>& input_vertices,
                                            Vector3 axis, std::uint8_t segments, const Uuid& from, const Uuid& to,
                                            const Uuid& corner);

// The bevelled mesh (same mesh id, every face in the result set), or nothing
// for an amount that is not finite and positive, a mesh without vertices or
// faces, no face that could be inset, or a result that is not sound: a face
// without a normal, a side shorter than 1/20000 of the mesh's size or than
// 2^-20 of its largest coordinate, a new face smaller than 1/4000000 of the
// square of its size, or, when every face could be inset and no edge
// has more than two faces, an open side the input's border does not explain
// (a closed input gives a closed result or nothing). The mesh is bevelled
// at its unit size (bevel/unit_size.hpp), so the same shape at any scale
// gives the same result, scaled.
//
// What a refusal of `bevel_object` tells, in the model's units: for an
// amount too small for the mesh's corners to be built, the smallest amount
// of two significant digits with which the bevel is sound (the one of two
// digits below it is not); for one so large that the narrow faces squeeze
// their bands and corners too small, the largest (the one of two digits
// above it is not sound); 0 where none is known. Without either, at two or
// more segments, whether new faces were too small or sides too short to
// keep at every amount tried, which fewer segments may mend.
struct BevelRefusal {
  float smallest_amount = 0.0f;
  float largest_amount = 0.0f;
  bool faces_too_small = false;
};

// With `why`, a refusal puts there what it tells. That costs a few more
// bevels of the mesh, only when the bevel is refused.
std::optional<BevelResult> bevel_object(const Mesh& mesh, float amount, std::uint8_t segments,
                                        BevelRefusal* why = nullptr);

// The most a bevel's result holds: faces, vertices, corners (vertex ids
// listed by faces) and edges.
struct BevelBound {
  std::uint64_t faces = 0;
  std::uint64_t vertices = 0;
  std::uint64_t corners = 0;
  std::uint64_t edges = 0;
};

// What `bevel_object` of the mesh with `segments` can hold at most, counted
// from its faces without building any of it: the inset faces, a band of
// `segments` quads per side, and per vertex the largest of the patch, grid
// and fan that may close it.
BevelBound object_bevel_bound(const Mesh& mesh, std::uint8_t segments);

}  // namespace rulka
