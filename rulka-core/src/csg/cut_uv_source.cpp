/*
 * Carries texture coordinates from a face over to points cut into it. The face's corners are first
 * projected into a plane frame and stored beside their coordinates; later points are projected
 * into the same frame and blended from the corners around them. A separate function supplies
 * coordinates for a face that lacks a full set.
 */
#include "rulka/core/csg/cut_uv_source.hpp"

#include <cmath>

#include "rulka/base/float.hpp"

namespace rulka {

namespace {}  // namespace

std::optional<CutUvSource> cut_uv_source(std::span<const Vector3> corners, std::vector<Vector2> uvs) {
  if (uvs.size() != corners.size()) return std::nullopt;
  const auto frame = plane_basis_from_points(corners);
  if (!frame) return std::nullopt;
  return CutUvSource{*frame, project_points_to_frame(corners, *frame), std::move(uvs)};
}

Vector2 interpolate_cut_uv(const CutUvSource& source, Vector3 point) {
  const Vector3 d = point - source.frame.origin;
  const Vector2 p{fused_dot(d, source.frame.u), fused_dot(d, source.frame.v)};  // as the corners were projected
  const auto& c = source.corners;
  const auto& uv = source.uvs;
  const std::size_t n = std::min(c.size(), uv.size());
  if (n == 0) return {};
  for (std::size_t i = 2; i < n; ++i) {
    // The polygon is taken as a fan of triangles from corner 0. The negated test skips slivers and
    // also a NaN determinant, which would spoil the division.
    const float det = cross2(c[i - 1] - c[0], c[i] - c[0]);
    if (!(std::fabs(det) > 1e-6f)) continue;
    // Barycentric weights as area ratios. For corners (0,0), (1,0), (0,1) and p = (0.25, 0.25),
    // det is 1 and the weights are 0.5, 0.25 and 0.25. Dividing by the signed det makes either
    // winding work.
    const float w0 = cross2(c[i - 1] - p, c[i] - p) / det;
    const float w1 = cross2(c[i] - p, c[0] - p) / det;
    const float w2 = 1.0f - w0 - w1;
    if (w0 >= -0.001f && w1 >= -0.001f && w2 >= -0.001f) return uv[0] * w0 + uv[i - 1] * w1 + uv[i] * w2;
  }
  // No triangle holds the point, so it takes the coordinates of the nearest corner unblended.
  std::size_t nearest = 0;
  float best = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 e = c[i] - p;
    const float distance = e.x * e.x + e.y * e.y;
    if (i == 0 || total_order_less(distance, best)) {
      nearest = i;
      best = distance;
    }
  }
  return uv[nearest];
}

std::vector<Vector2> face_coordinates_for_uv_map(const Face& face) {
  const std::size_t n = face.vertex_ids.size();
  if (face.uvs.size() == n) return face.uvs;
  if (n == 0) return {};
  if (n == 1) return {{0, 0}};
  if (n == 2) return {{0, 0}, {1, 0}};
  // 2 pi and pi / 2 from the stored pi, as the saved maps have them.
  const float two_pi = 2.0f * kStoredPi;
  const float quarter = kStoredPi / 2.0f;
  std::vector<Vector2> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Spreads the corners over a circle inside the unit square, starting at a quarter turn back:
    // for n = 4 about (0.5, 0), (1, 0.5), (0.5, 1), (0, 0.5).
    const float a = static_cast<float>(i) / static_cast<float>(n) * two_pi - quarter;
    out.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  return out;
}

}  // namespace rulka
