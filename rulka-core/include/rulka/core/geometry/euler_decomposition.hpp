#pragma once
// Turning an affine map back into position, Euler rotation and scale.
#include <optional>

#include "rulka/core/document/transform.hpp"
#include "rulka/core/geometry/affine.hpp"

namespace rulka {

// P^-1 W: the map W expressed in the space that P maps to its parent. Nothing
// when det(P) is not finite or at most 1e-6 in magnitude.
std::optional<Affine3> relative_to_parent(const Affine3& parent_world, const Affine3& world);

// The Transform (about `pivot`) whose placement is `local`:
// - scales are the column lengths, each finite and above 1e-6; a mirrored
//   map gets a negative X scale;
// - the rotation is the Rz Ry Rx solution of the orthonormalised columns, with
//   rx = 0 at gimbal lock (|cos ry| <= 1e-5);
// - with a reference, of the two equivalent solutions (rx, ry, rz) and
//   (rx + pi, pi - ry, rz + pi), each moved by whole turns to the reference,
//   the nearer one (the first on a tie).
// Nothing when a scale degenerates, the Y column is parallel to the X column,
// or a result component is not finite.
std::optional<Transform> decompose_local_matrix(const Affine3& local, Vector3 pivot,
                                                const std::optional<EulerRotation>& reference);

// `angle` moved by whole turns of 2 pi to the turn nearest `reference`
// (halves rounded away from zero).
float nearest_turn(float angle, float reference);

}  // namespace rulka
