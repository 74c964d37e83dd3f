#pragma once
// Insetting one planar polygon: how far it may go, and where its corners
// land. Mode 0 is the plain inset (the Inset tool and its preview), mode 1
// the bevel's, which also keeps each corner within 45% of its sides.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The largest inset the polygon allows: 0.95 x the smallest distance from the
// corner average to the lines through its sides when it is convex in its
// plane (or a triangle), else 0.95 x the largest distance from the corner
// average to a corner. Nothing for 2 corners or fewer, a polygon without a
// plane, or a result that is not finite and above 0.95e-4.
std::optional<float> polygon_inset_limit(std::span<const Vector3> corners);

// The inward unit normal of the side A-B within the plane with normal U (the
// polygon winding counter-clockwise about it): towards P when P lies more
// than `shortest` off the side's line on the side of U x (B - A), else
// U x (B - A) normalised. Zero for a side of length `shortest` or less.
Vector3 edge_inward_normal(Vector3 a, Vector3 b, Vector3 p, Vector3 u, float shortest = 1e-4f);

// Corner i of the polygon moved inward by `distance` (NaN or negative as 0):
// to where its two sides, each moved inward, meet; straight towards the
// centroid when the sides are parallel. The move never exceeds 0.95 (mode 1:
// 0.85) of the corner's distance to the centroid, and a corner within 1e-4 of
// the centroid, or with an effective distance of 1e-4 or less, stays.
Vector3 inset_polygon_corner(std::span<const Vector3> corners, std::size_t i, Vector3 centroid, Vector3 normal,
                             float distance, std::uint8_t mode);

// Every corner moved by inset_polygon_corner about the corner average and the
// polygon's normal, in corner order; the corners unchanged when the polygon
// has no normal.
std::vector<Vector3> inset_polygon_corners(std::span<const Vector3> corners, float amount, std::uint8_t mode);

// A face's corner positions and where a plain inset moves them, index by
// index (the outer and inner rings of an inset outline).
struct InsetOutline {
  std::vector<Vector3> outer;
  std::vector<Vector3> inner;
  friend bool operator==(const InsetOutline&, const InsetOutline&) = default;
};

// polygon_inset_limit of the face's corners; nothing when a corner has no
// position.
std::optional<float> face_inset_limit(const Face& face, const IdMap<Vector3>& positions);

// The face inset by `amount` clamped to [0, its limit], mode 0. Nothing when a
// corner has no position, the face has no limit, or fewer than 3 corners.
std::optional<InsetOutline> inset_face_outline(const Face& face, const IdMap<Vector3>& positions, float amount);

}  // namespace rulka
