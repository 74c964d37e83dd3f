/*
 * Stateless geometry steps that do not call each other: building a face wound toward a direction,
 * deriving a frame from a quad, walking part of an id ring and meeting a line with a triangle.
 * Input too degenerate to measure yields an empty optional, or an empty list for the ring walk.
 */
#include "rulka/core/modeling/tool_face_helpers.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

Face orient_face_toward(std::span<const Vertex> vertices, Vector3 direction, std::optional<Uuid> material_id,
                        std::vector<Vector2> uvs) {
  std::vector<Uuid> ids;
  std::vector<Vector3> points;
  ids.reserve(vertices.size());
  points.reserve(vertices.size());
  for (const Vertex& vertex : vertices) {
    ids.push_back(vertex.id);
    points.push_back(vertex.position);
  }
  const auto normal = polygon_unit_normal(points);
  // Ids and UVs reverse together so each UV stays with its corner. A missing or perpendicular
  // normal keeps the given order.
  if (normal && fused_dot(*normal, direction) < 0.0f) {
    std::ranges::reverse(ids);
    std::ranges::reverse(uvs);
  }
  Face face;
  face.id = new_uuid();
  face.vertex_ids = std::move(ids);
  face.material_id = material_id;
  face.uvs = std::move(uvs);
  return face;
}

// With sides a = 4 and b = 2, `shorter` false makes p0 to p1 primary with half length 2; true
// makes p1 to p2 primary with half length 1. On equal sides the flag still picks different ones.
std::optional<QuadFrame> quad_principal_direction(std::span<const Vector3> corners, float amount, bool shorter) {
  if (corners.size() != 4) return std::nullopt;
  const Vector3 p0 = corners[0], p1 = corners[1], p2 = corners[2], p3 = corners[3];
  const float a = fused_length(p1 - p0);
  const float b = fused_length(p2 - p1);
  // Written as negated comparisons so NaN lengths are refused too, before the divisions below.
  if (!(a > 1e-4f) || !(b > 1e-4f)) return std::nullopt;
  QuadFrame frame;
  const bool first_side = shorter ? b > a : a >= b;
  if (first_side) {
    frame.primary = (p1 - p0) / a;
    frame.secondary = (p2 - p1) / b;
    frame.primary_half = a * 0.5f;
    frame.secondary_half = b * 0.5f;
  } else {
    frame.primary = (p2 - p1) / b;
    // Reversed on purpose: primary cross secondary then points the same way as in the other
    // branch.
    frame.secondary = (p0 - p1) / a;
    frame.primary_half = b * 0.5f;
    frame.secondary_half = a * 0.5f;
  }
  frame.centre = (((p0 + p1) + p2) + p3) * 0.25f;
  frame.amount = amount > 0.001f ? amount : 0.001f;
  return frame;
}

// Both ends are included: of 5 ids, start 3 and end 1 give positions 3, 4, 0, 1, and start equal
// to end gives one id.
std::vector<Uuid> collect_cyclic_span(std::span<const Uuid> ids, std::size_t start, std::size_t end) {
  const std::size_t n = ids.size();
  if (n == 0 || start >= n || end >= n) return {};
  std::vector<Uuid> span;
  for (std::size_t i = start;; i = (i + 1) % n) {
    span.push_back(ids[i]);
    if (i == end) break;
  }
  return span;
}

// Either side of the triangle can be hit, and so can points behind the origin: t is then negative
// and its absolute value is reported, in multiples of direction's length.
std::optional<RayTriangleHit> ray_triangle_hit(Vector3 origin, Vector3 direction, Vector3 a, Vector3 b, Vector3 c) {
  const Vector3 e1 = b - a;
  const Vector3 e2 = c - a;
  const Vector3 p = cross(direction, e2);
  const float det = fused_dot(e1, p);
  if (!(std::fabs(det) > 1e-8f)) return std::nullopt;
  const Vector3 s = origin - a;
  const float u = fused_dot(s, p) / det;
  if (!(u >= -1e-5f && u <= 1.00001f)) return std::nullopt;
  const Vector3 q = cross(s, e1);
  const float v = fused_dot(direction, q) / det;
  if (!(v >= -1e-5f) || !(u + v <= 1.00001f)) return std::nullopt;
  const float t = fused_dot(e2, q) / det;
  return RayTriangleHit{std::fabs(t), origin + direction * t};
}

}  // namespace rulka
