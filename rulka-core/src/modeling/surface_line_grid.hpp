#pragma once
// Which triangles a line along one fixed direction can hit: the triangles'
// shadows on the plane square to the direction, binned in a uniform grid.
//
// A triangle is binned under its shadow's bounding box grown by a margin
// that covers the hit test's slack (1e-3 of the scene's extent) and its
// rounding, which grows as the triangle turns edge-on to the direction.
// Triangles the test can never hit (|det| <= 1e-8) are left out; those that
// are not finite or would cover many cells go into a list every query
// scans. The nearest hit is then the minimum over the
// candidates of (|t| in the float total order, triangle index): the same
// answer as scanning every triangle in order.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/modeling/circlify_helpers.hpp"
#include "rulka/core/modeling/tool_face_helpers.hpp"

namespace rulka::modeling_detail {

class SurfaceLineGrid {
 public:
  // `u` and `v`: unit axes square to `direction` and to each other; `extra`
  // are the query points, so the margin covers them too.
  SurfaceLineGrid(std::span<const SurfaceTriangle> triangles, Vector3 direction, Vector3 u, Vector3 v,
                  std::span<const Vector3> extra);

  // The nearest hit of the line through `origin` along the direction.
  std::optional<RayTriangleHit> nearest_hit(Vector3 origin) const;

 private:
  std::span<const SurfaceTriangle> triangles_;
  Vector3 direction_{}, u_{}, v_{};
  float min_x_ = 0, min_y_ = 0, cell_ = 1;
  std::uint32_t columns_ = 0, rows_ = 0;
  std::vector<std::uint32_t> offsets_;  // cell c holds items_[offsets_[c] .. offsets_[c + 1])
  std::vector<std::uint32_t> items_;
  std::vector<std::uint32_t> always_;
};

// The nearest hit over every triangle in order (the reference the grid
// matches).
std::optional<RayTriangleHit> nearest_hit_by_scan(std::span<const SurfaceTriangle> triangles, Vector3 origin,
                                                  Vector3 direction);

}  // namespace rulka::modeling_detail
