#pragma once
// Insetting a connected region of faces as one piece: its boundary loop, the
// inward move of every region vertex and the largest inset the region
// allows. Builds no faces.
//
// A planar region with a convex boundary moves its vertices by mean value
// weights over the boundary's true corners, so interior vertices follow the
// boundary. Any other region moves only its boundary vertices, each to the
// point at the inset distance from the lines of its boundary sides.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// A side used by exactly one region face, in that face's corner order.
struct RegionBoundaryEdge {
  Uuid start_vertex_id;
  Uuid end_vertex_id;
  std::optional<Uuid> material_id;  // of the owning face
  friend bool operator==(const RegionBoundaryEdge&, const RegionBoundaryEdge&) = default;
};

struct RegionInset {
  std::vector<Uuid> boundary_loop;                 // closed, first id not repeated
  std::vector<RegionBoundaryEdge> boundary_edges;  // in discovery order
  IdMap<Vertex> moved_vertices;                    // old id -> new vertex (fresh id)
  float limit = 0;                                 // independent of the amount
};

// The region inset by `amount` clamped to [0, limit]; +infinity (or the
// largest float) asks for the limit. Nothing when a face has fewer than 3
// corners, a missing position or no normal; a boundary side of length 1e-4 or
// less or along its face's normal; boundary sides that do not form one closed
// simple loop of 3 or more vertices (a hole, a closed region, regions touching
// at a corner); a clamped amount of 1e-4 or less; a planar region with a
// non-convex boundary; or failing mean value weights. Fresh ids are drawn in
// the order the region's corners first appear.
std::optional<RegionInset> inset_region(std::span<const Face* const> faces, float amount,
                                        const IdMap<Vector3>& positions);
std::optional<RegionInset> inset_region(std::span<const Face> faces, float amount, const IdMap<Vector3>& positions);

// The displacement of a corner whose boundary sides have the given inward
// unit directions: the point at distance `amount` from every side line (up to
// three distinct directions; near-parallel ones count once). Zero when
// `amount` is not positive or no usable direction remains.
Vector3 inset_corner_offset(std::span<const Vector3> directions, float amount);

// Each listed id that has a position, moved by inset_corner_offset of its
// directions (none when absent from `directions`) and `amount`.
IdMap<Vector3> offset_vertex_positions(std::span<const Uuid> ids, const IdMap<Vector3>& positions,
                                       const IdMap<std::vector<Vector3>>& directions, float amount);

// Mean value weights of `point` over the polygon's corners, summing to 1:
// one-hot at a corner, linear on a side (also where rounding hides that the
// point is on it). Nothing for fewer than 3 corners or a near-zero weight sum.
std::optional<std::vector<float>> mean_value_weights(Vector2 point, std::span<const Vector2> polygon);

// The sum of weight x position over the pairs, up to the shorter list;
// nothing when an id has no position.
std::optional<Vector3> weighted_position_sum(std::span<const Uuid> ids, std::span<const float> weights,
                                             const IdMap<Vector3>& positions);

// The area centroid of a 2-D polygon; nothing for 2 corners or fewer or an
// area of (nearly) zero.
std::optional<Vector2> polygon_area_centroid(std::span<const Vector2> points);

// Whether every face lies in the plane of the first (normals within 0.999 in
// absolute dot product, corners within 1e-4 of the plane).
bool faces_share_plane(std::span<const Face* const> faces, const IdMap<Vector3>& positions);

}  // namespace rulka
