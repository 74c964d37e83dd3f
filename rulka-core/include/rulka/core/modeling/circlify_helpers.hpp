#pragma once
// Per-point arithmetic of Circlify: points taken into the loop's plane and
// its 2-D frame, centred on the fitted circle, the normals of the faces
// around the loop, and the target of each point on the circle, optionally
// put back on the surrounding surface.
#include <array>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The circle's plane: centre, unit normal and two unit in-plane axes.
struct CirclePlane {
  Vector3 origin{};
  Vector3 normal{};
  Vector3 u{};
  Vector3 v{};
};

// The fitted circle in the plane's (u, v) frame.
struct Circle2 {
  Vector2 centre{};
  float radius = 0;
};

// Evenly spaced angles: point i at start + i step.
struct EvenAngles {
  float start = 0;
  float step = 0;
};
// One angle per point.
using CircleAngles = std::variant<EvenAngles, std::vector<float>>;

using SurfaceTriangle = std::array<Vector3, 3>;

// Each point's offset from `origin` without its component along `normal`.
std::vector<Vector3> in_plane_offsets(std::span<const Vector3> points, Vector3 origin, Vector3 normal);

// Each offset as (d . u, d . v), fused from the innermost product outward.
std::vector<Vector2> offsets_to_frame_coords(std::span<const Vector3> offsets, Vector3 u, Vector3 v);

// Each point minus (cx, cy).
std::vector<Vector2> shift_coords_by_centre(std::span<const Vector2> points, float cx, float cy);

// Face id -> unit normal of each face with a corner in the set, all corners
// placed and a normal.
IdMap<Vector3> face_normals_touching_vertices(std::span<const Face> faces, const IdSet& vertex_ids,
                                              const IdMap<Vector3>& positions);

// Point i's target: P = o + (cos a R + cx) u + (sin a R + cy) v at its
// angle a. Without `project`, P itself (flattened onto the plane). With it,
// the hit of the line through P along the normal with the smallest |t| over
// the triangles (the earlier triangle on a tie, either side of the plane);
// with no hit, P + ((p - o) . n) n, keeping the point's height above the
// plane. Nothing for more than 65536 points. Large triangle lists are
// searched through a grid over the plane, with the answers of a full scan.
std::optional<std::vector<Vector3>> circlify_target_positions(std::span<const Vector3> points, const CirclePlane& plane,
                                                              const Circle2& circle, const CircleAngles& angles,
                                                              bool project, std::span<const SurfaceTriangle> triangles);

}  // namespace rulka
