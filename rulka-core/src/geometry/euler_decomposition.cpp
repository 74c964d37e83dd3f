/*
 * Recovers position, Euler angles and scale from matrices. relative_to_parent expresses a world
 * matrix in its parent's space, and decompose_local_matrix can then split such a matrix about a
 * pivot. Both return nothing for input too degenerate to divide by. Shear has no place in a
 * Transform and is dropped.
 */
#include "rulka/core/geometry/euler_decomposition.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {
namespace {

float distance_squared(EulerRotation a, EulerRotation b) {
  return fused_length_squared(Vector3{a.x - b.x, a.y - b.y, a.z - b.z});
}

EulerRotation nearest_turns(EulerRotation r, EulerRotation reference) {
  return {nearest_turn(r.x, reference.x), nearest_turn(r.y, reference.y), nearest_turn(r.z, reference.z)};
}

}  // namespace

// Adds whole turns until the angle lies within half a turn of the reference: 3 with reference -3
// becomes about -3.28.
float nearest_turn(float angle, float reference) { return angle + kTwoPi * std::round((reference - angle) / kTwoPi); }

std::optional<Affine3> relative_to_parent(const Affine3& parent_world, const Affine3& world) {
  const Vector3 x = parent_world.x, y = parent_world.y, z = parent_world.z;
  const Vector3 yz = cross(y, z);
  const float det = fused_dot(x, yz);
  if (!std::isfinite(det) || !(std::fabs(det) > 1e-6f)) return std::nullopt;
  // The rows of adj(P) are y x z, z x x and x x y.
  const Vector3 zx = cross(z, x);
  const Vector3 xy = cross(x, y);
  const auto inverse_times = [&](Vector3 v) {
    return Vector3{fused_dot(yz, v) / det, fused_dot(zx, v) / det, fused_dot(xy, v) / det};
  };
  return Affine3{inverse_times(world.x), inverse_times(world.y), inverse_times(world.z),
                 inverse_times(world.t - parent_world.t)};
}

std::optional<Transform> decompose_local_matrix(const Affine3& local, Vector3 pivot,
                                                const std::optional<EulerRotation>& reference) {
  float sx = fused_length(local.x);
  const float sy = fused_length(local.y);
  const float sz = fused_length(local.z);
  for (const float s : {sx, sy, sz}) {
    if (!std::isfinite(s) || !(s > 1e-6f)) return std::nullopt;
  }
  Vector3 nx = local.x / sx;
  const Vector3 ny = local.y / sy;
  const Vector3 nz = local.z / sz;
  // A negative triple product means the matrix mirrors, which no rotation can express, so the x
  // scale takes the sign. A mirror along z comes out as x scale -1 with half turns about x and z.
  if (fused_dot(cross(nx, ny), nz) < 0.0f) {
    sx = -sx;
    nx = -nx;
  }
  const Vector3 ux = unit_or_zero(nx);
  const Vector3 w = ny - ux * fused_dot(ny, ux);
  // Fails when the x and y columns are nearly parallel, which leaves no plane to orient; the
  // negated test also rejects NaN.
  if (!(fused_length_squared(w) > 1e-6f)) return std::nullopt;
  const Vector3 uy = unit_or_zero(w);

  EulerRotation r;
  // In rotate_euler's order the x column is (cz cy, sz cy, -sy), which yields y and z. The clamp
  // keeps rounding just past 1 from turning asin into NaN.
  r.y = std::asin(std::clamp(-ux.z, -1.0f, 1.0f));
  if (std::fabs(std::cos(r.y)) > 1e-5f) {
    const Vector3 uz = unit_or_zero(cross(ux, uy));
    const float sign = fused_dot(uz, nz) < 0.0f ? -1.0f : 1.0f;
    r.x = std::atan2(uy.z, sign * uz.z);
    r.z = std::atan2(ux.y, ux.x);
  } else {
    // With y at a quarter turn, x and z turn about the same line, so x is set to 0 and z carries
    // the whole angle.
    r.x = 0.0f;
    r.z = std::atan2(-uy.x, uy.y);
  }
  if (reference) {
    const EulerRotation primary = nearest_turns(r, *reference);
    // The same rotation written with other angles. For no rotation and a reference of (pi, pi,
    // pi), this form matches exactly and wins.
    const EulerRotation alternative = nearest_turns({r.x + kPi, kPi - r.y, r.z + kPi}, *reference);
    r = distance_squared(alternative, *reference) < distance_squared(primary, *reference) ? alternative : primary;
  }

  // Solves local_transform_matrix's formula for t for the position, so the same pivot must be used
  // in both.
  const Vector3 position = transform_direction(local, pivot) + local.t - pivot;
  if (!is_finite(position) || !is_finite({r.x, r.y, r.z})) return std::nullopt;
  return Transform{position, r, {sx, sy, sz}};
}

}  // namespace rulka
