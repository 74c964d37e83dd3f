#pragma once
// Offset and Flatten: modal tools that move vertex positions (and, for
// Offset in object mode, object positions) directly. Both place a vertex
// through its object's own transform only; parents are not applied.
#include <cstdint>
#include <optional>
#include <span>

#include "rulka/base/vector.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

enum class FlattenMode : std::uint8_t { angle = 0, x = 1, y = 2, z = 3 };

// Moves the selection by `distance` (finite, magnitude above 1e-6) along
// world X (axis 0), Y (1) or Z (any other value). Object mode adds the
// offset to the stored positions of the selected objects that have no
// selected ancestor (a selected child already moves with its parent); other
// modes move the affected vertices. Keeps the selection; Offset stays open.
[[nodiscard]] EditOutcome commit_offset(Document& document, float distance, std::uint8_t axis);

// Projects the affected vertices (every vertex of the selected objects in
// object mode) onto the plane through their centroid: the best-fit plane
// (angle mode, three points at least) or the world X, Y or Z plane. Keeps the
// selection; Flatten stays open.
[[nodiscard]] EditOutcome commit_flatten(Document& document, FlattenMode mode);

// The unit normal of the plane that fits `points` best about `centroid`: the
// eigenvector of the scatter matrix with the smallest eigenvalue, by at most
// 16 Jacobi rotations; when that degenerates, the first cross product of
// fan triangles from the first point that does not. Nothing when every
// candidate degenerates (all points on one line).
std::optional<Vector3> best_fit_plane_normal(std::span<const Vector3> points, Vector3 centroid);

}  // namespace rulka
