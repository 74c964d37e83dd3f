/*
 * Computes points on a rounded profile between two ends around a corner, and turns them into a
 * vertex row that keeps the given end vertices.
 */
#include "rulka/core/modeling/bevel_profile.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

// Places the arc's centre on the bisector of the two legs, then turns from start to end about it.
// For corner (0,0), start (1,0), end (0,1), the centre is (1,1) and t = 0.5 gives about (0.29,
// 0.29). Degenerate shapes fall back to the straight line.
Vector3 bevel_arc_point(Vector3 corner, Vector3 start, Vector3 end, float t) {
  const Vector3 straight = start + (end - start) * t;
  const float rs = std::sqrt(dot(start - corner, start - corner));
  const float re = std::sqrt(dot(end - corner, end - corner));
  // The negated comparisons also send NaN to the fallback.
  if (!(rs > 1e-4f) || !(re > 1e-4f)) return straight;
  const Vector3 a = (start - corner) / rs;
  const Vector3 b = (end - corner) / re;
  // Opposite legs cancel out and leave no bisector.
  if (!(dot(a + b, a + b) > 1e-8f)) return straight;
  const float theta = std::acos(std::clamp(dot(a, b), -1.0f, 1.0f));
  const Vector3 bisector = unit_or_zero(a + b);
  const auto mean_leg = static_cast<float>((static_cast<double>(rs) + static_cast<double>(re)) / 2.0);
  const float reach = mean_leg / std::max(std::cos(theta / 2.0f), 1e-4f);
  const Vector3 centre = corner + bisector * reach;
  const float qs = std::sqrt(dot(start - centre, start - centre));
  const float qe = std::sqrt(dot(end - centre, end - centre));
  if (!(qs > 1e-4f) || !(qe > 1e-4f)) return straight;
  const Vector3 u = (start - centre) / qs;
  const Vector3 w = (end - centre) / qe;
  const float phi = std::acos(std::clamp(dot(u, w), -1.0f, 1.0f));
  const float sin_phi = std::sin(phi);
  // The division by sin_phi below needs an angle clear of both 0 and pi.
  if (!(phi > 1e-4f) || !(std::fabs(sin_phi) > 1e-4f)) return straight;
  const Vector3 direction = unit_or_zero((u * std::sin((1.0f - t) * phi) + w * std::sin(t * phi)) / sin_phi);
  // Unequal legs can give unequal radii; blending them lets the curve still meet both ends.
  const float radius = qs + (qe - qs) * t;
  return centre + direction * radius;
}

// Returns count + 1 vertices, and 0 segments counts as 1. Inner vertices get fresh ids on each
// call, so two calls with the same input share only their ends.
std::vector<Vertex> bevel_profile_vertices(const Vertex& start, const Vertex& end, Vector3 corner,
                                           std::uint64_t segments) {
  const std::uint64_t count = std::max<std::uint64_t>(segments, 1);
  const float denominator = static_cast<float>(saturate_u16(count));
  std::vector<Vertex> profile;
  profile.reserve(count + 1);
  for (std::uint64_t i = 0; i <= count; ++i) {
    if (i == 0) {
      profile.push_back(start);
    } else if (i == count) {
      profile.push_back(end);
    } else {
      const float t = static_cast<float>(saturate_u16(i)) / denominator;
      profile.push_back({new_uuid(), bevel_arc_point(corner, start.position, end.position, t)});
    }
  }
  return profile;
}

}  // namespace rulka
