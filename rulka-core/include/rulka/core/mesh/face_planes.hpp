#pragma once
// Planes of mesh faces, with corners looked up by vertex id.
#include <optional>
#include <span>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// A point on a plane and the plane's unit normal.
struct FacePlane {
  Vector3 point{};
  Vector3 normal{};
  friend constexpr bool operator==(const FacePlane&, const FacePlane&) = default;
};

// polygon_unit_normal of the corners and the first corner; nothing when a
// corner has no position or the polygon has no normal.
std::optional<FacePlane> face_plane_of(std::span<const Uuid> corners, const IdMap<Vector3>& positions);

// min(1, squared longest side) of the closed polygon: the factor by which
// tolerances meant for unit-sized faces shrink on smaller ones (0 for fewer
// than 2 points).
float unit_capped_size_squared(std::span<const Vector3> polygon);

// 1e-6 scaled by the square of unit_capped_size_squared: the squared cross
// product at or below which a fan triangle of this polygon counts as
// degenerate. A finely divided surface keeps its small faces; slivers of a
// unit-sized face stay degenerate.
float fan_cross_tolerance(std::span<const Vector3> polygon);

// Whether the face is a supporting plane of `test_points`: its normal (the
// first fan triangle with |cross|^2 above fan_cross_tolerance) turned away from `reference`
// (the caller's mesh centre), and no test point more than 0.001 in front of
// it. Nothing when a corner has no position, no fan triangle qualifies, or a
// point lies in front.
std::optional<FacePlane> face_supporting_plane(const Face& face, const IdMap<Vector3>& positions, Vector3 reference,
                                               std::span<const Vector3> test_points);

// True as soon as a face with a corner in `moved` has a corner without a
// position in `positions` or no polygon normal there; faces in order.
bool moved_vertices_break_faces(std::span<const Face> faces, const IdMap<Vector3>& moved,
                                const IdMap<Vector3>& positions);

}  // namespace rulka
