// Where points lie against a closed surface: inside it by ray parity, on
// it, or near it; and whether a polygon touches it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "csg/subtract_queries.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/face_planes.hpp"

namespace rulka {

namespace csg_detail {

namespace {

// Decides inside or outside by counting where a ray in one fixed direction crosses the triangles:
// an odd count means inside. RayParity walks the triangles for its first calls, then builds an
// index it keeps; SurfaceIndex likewise keeps a box grid once built. TargetTouch uses both, trying
// the polygon's centre, then its corners, then its sides against the target's faces, and builds
// each helper only when a step needs it. Since helpers are built once, the triangles and faces
// must not change between calls. The direction has unit length, so t along the ray is a distance.
constexpr Vector3 kRayDirection{0.87674385f, 0.23462076f, 0.41984919f};

// One crossing test of the ray parity. Crossings within 0.001 merge only
// when they come through surfaces facing the same way (the ray through an
// edge or corner shared by triangles of one sheet). An entry and an exit
// that close (a thin wall, a ray clipping a corner, a ray grazing a
// silhouette) are two crossings: merging them would flip the parity.
void record_crossing(Vector3 point, const Triangle& triangle, std::vector<std::pair<float, bool>>& crossings) {
  const Vector3 e1 = triangle.b - triangle.a;
  const Vector3 e2 = triangle.c - triangle.a;
  const Vector3 p = cross(kRayDirection, e2);
  const float det = dot(e1, p);
  // det shrinks with the triangle's area and with the angle between ray and plane, so slivers and
  // triangles seen edge-on count as no crossing, and the divisions below stay finite.
  if (std::fabs(det) <= 1e-6f) return;
  const Vector3 t0 = point - triangle.a;
  const float u = dot(t0, p) / det;
  if (!(u >= -1e-6f && u <= 1.000001f)) return;
  const Vector3 q = cross(t0, e1);
  const float v = dot(kRayDirection, q) / det;
  if (v < -1e-6f || u + v > 1.000001f) return;
  const float t = dot(e2, q) / det;
  // Drops crossings behind the point, and those so close that the point's own surface would count.
  if (!(t > 1e-4f)) return;
  // det is minus the ray direction dotted with e1 x e2, so it is positive when the ray runs
  // against the triangle's normal: an entry if the winding faces outward.
  const bool entering = det > 0;
  // Entries at t = 2.0000 and 2.0004 count once; an entry at 2.0000 and an exit at 2.0004 count
  // twice.
  const bool seen = std::any_of(crossings.begin(), crossings.end(), [&](const auto& c) {
    return c.second == entering && std::fabs(c.first - t) <= 0.001f;
  });
  if (!seen) crossings.push_back({t, entering});
}

bool point_on_triangle(Vector3 point, const Triangle& triangle) {
  const Vector3 corners[3] = {triangle.a, triangle.b, triangle.c};
  const Vector3 c = cross(triangle.b - triangle.a, triangle.c - triangle.a);
  // A triangle too thin to give a reliable normal holds no point; the negated test also turns away
  // NaN.
  if (!(length_squared(c) > fan_cross_tolerance(corners))) return false;
  const Vector3 n = unit_or_zero(c);
  if (std::fabs(dot(point - triangle.a, n)) > 0.001f) return false;
  return inside_polygon_test(corners, point, n);
}

// The squared distance from the point to the triangle (its closest point,
// after Ericson's Real-Time Collision Detection, 5.1.5).
float squared_distance_to_triangle(Vector3 p, const Triangle& t) {
  const Vector3 ab = t.b - t.a, ac = t.c - t.a, ap = p - t.a;
  const float d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return length_squared(ap);
  const Vector3 bp = p - t.b;
  const float d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return length_squared(bp);
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    // d1 - d3 equals ab . ab. With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,0), d1 = 4
    // and d3 = -12, so v = 4 / 16 = 0.25, the closest point is (1,0,0) and the result is 4.
    const float v = d1 / (d1 - d3);
    return length_squared(p - (t.a + ab * v));
  }
  const Vector3 cp = p - t.c;
  const float d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return length_squared(cp);
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    const float w = d2 / (d2 - d6);
    return length_squared(p - (t.a + ac * w));
  }
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return length_squared(p - (t.b + (t.c - t.b) * w));
  }
  const float denom = va + vb + vc;
  // Without a usable denominator there are no barycentric weights, so the nearest corner stands
  // in.
  if (!(std::fabs(denom) > 0)) return std::fmin(length_squared(ap), std::fmin(length_squared(bp), length_squared(cp)));
  const float v = vb / denom, w = vc / denom;
  return length_squared(p - (t.a + ab * v + ac * w));
}

std::vector<FaceCrossingPlane> face_crossing_planes(const FlatFaces& flat) {
  std::vector<FaceCrossingPlane> planes;
  for (std::size_t f = 0; f + 1 < flat.offsets.size(); ++f) {
    const auto corners = flat.of(f);
    if (!flat.resolved[f] || corners.size() < 3) continue;
    const auto normal = first_fan_normal(corners);
    if (!normal) continue;
    // Skipped faces leave no gap here, so a position in this list is not a face index of the mesh.
    planes.push_back({std::vector<Vector3>(corners.begin(), corners.end()), *normal});
  }
  return planes;
}

}  // namespace

// The first four calls walk every triangle; the fifth builds the index, which pays off only over
// many points. The scratch lists and the walk counter change even though the method is const, so
// one instance must not serve two threads at once.
bool RayParity::inside(Vector3 point) const {
  crossings.clear();
  if (!index && walks < 4) {
    ++walks;
    for (const Triangle& triangle : triangles) record_crossing(point, triangle, crossings);
    return crossings.size() % 2 == 1;
  }
  if (!index) index = build_ray_crossing_index(triangles, kRayDirection, reach);
  ray_candidates(*index, triangles.size(), point, candidates);
  // Candidates still go through the full crossing test, so a surplus one adds nothing, and one
  // listed twice merges with itself.
  for (const std::uint32_t i : candidates) record_crossing(point, triangles[i], crossings);
  return crossings.size() % 2 == 1;
}

double largest_coordinate(const Mesh& a, const Mesh& b) {
  double reach = 0;
  for (const Mesh* mesh : {&a, &b}) {
    for (const Vertex& vertex : mesh->vertices) {
      for (const float c : {vertex.position.x, vertex.position.y, vertex.position.z}) {
        // An infinite or NaN coordinate would otherwise spoil the reach for the whole mesh.
        if (std::isfinite(c)) reach = std::max(reach, static_cast<double>(std::fabs(c)));
      }
    }
  }
  return reach;
}

const BoxGrid& SurfaceIndex::boxes() const {
  if (!grid) {
    std::vector<Box> around;
    around.reserve(triangles.size());
    for (const Triangle& t : triangles) {
      const Vector3 corners[3] = {t.a, t.b, t.c};
      // One box per triangle in the same order, so a candidate number from the grid is also an
      // index into triangles.
      around.push_back(box_around(corners, inside_test_margin(corners)));
    }
    grid = build_box_grid(std::move(around));
  }
  return *grid;
}

bool SurfaceIndex::holds(Vector3 p) const {
  const Vector3 at[1] = {p};
  box_candidates(boxes(), box_around(at, 0), candidates);
  return std::any_of(candidates.begin(), candidates.end(),
                     [&](std::uint32_t i) { return point_on_triangle(p, triangles[i]); });
}

bool SurfaceIndex::near(Vector3 p, float distance) const {
  const auto within = [&](const Triangle& t) { return squared_distance_to_triangle(p, t) <= distance * distance; };
  if (!grid && walks < 16) {
    ++walks;
    return std::any_of(triangles.begin(), triangles.end(), within);
  }
  const Vector3 at[1] = {p};
  box_candidates(boxes(), box_around(at, 0), candidates);
  return std::any_of(candidates.begin(), candidates.end(), [&](std::uint32_t i) { return within(triangles[i]); });
}

bool TargetTouch::touches(std::span<const Vector3> polygon) {
  if (!rays) rays.emplace(triangles, reach);
  // The surface index only once a point is not inside (a lining crossing
  // the target's surface mostly has its centre inside).
  const auto inside_or_on = [&](Vector3 p) {
    // Parity comes first because a yes here spares building the surface index.
    if (rays->inside(p)) return true;
    if (!surface) surface.emplace(triangles);
    return surface->holds(p);
  };
  Vector3 centre{};
  for (const Vector3& p : polygon) centre += p;
  if (!polygon.empty()) centre = centre / static_cast<float>(polygon.size());
  if (inside_or_on(centre)) return true;
  for (const Vector3& p : polygon) {
    if (inside_or_on(p)) return true;
  }
  if (!planes) {
    // Reached only when the centre and all corners are neither inside nor on the surface; what
    // remains is a side passing through a face.
    planes = face_crossing_planes(faces);
    std::vector<Box> boxes;
    boxes.reserve(planes->size());
    for (const FaceCrossingPlane& face : *planes) {
      boxes.push_back(box_around(face.corners, inside_test_margin(face.corners)));
    }
    plane_grid = build_box_grid(std::move(boxes));
  }
  // Only faces whose box the polygon's reaches can be crossed by its sides.
  box_candidates(*plane_grid, box_around(polygon, 0.001f), candidates);
  for (const std::uint32_t candidate : candidates) {
    const FaceCrossingPlane& face = (*planes)[candidate];
    const Vector3 f0 = face.corners[0];
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Vector3 k = polygon[i];
      const Vector3 m = polygon[(i + 1) % polygon.size()];
      const float v = dot(k - f0, face.normal);
      const float z = dot(m - f0, face.normal);
      // The product is negative only when the side's ends lie on opposite sides of the plane. With
      // v = 0.5 and z = -1.5 the crossing is at 0.5 / 2 = 0.25 of the way from k to m, and it
      // counts only if it falls within the face.
      if (v * z < -1e-6f && inside_polygon_test(face.corners, k + (m - k) * (v / (v - z)), face.normal)) return true;
    }
  }
  return false;
}

}  // namespace csg_detail

// Suits a single query: it builds no index and applies the same crossing rule as RayParity.
bool point_inside_by_ray_parity(Vector3 point, std::span<const Triangle> triangles) {
  std::vector<std::pair<float, bool>> crossings;
  for (const Triangle& triangle : triangles) csg_detail::record_crossing(point, triangle, crossings);
  return crossings.size() % 2 == 1;
}

// The triangles must describe the same surface as the mesh, since points are tested against the
// triangles and sides against the mesh's faces. The helpers are discarded on return, so many
// polygons against one target are better served by a TargetTouch that is kept.
bool polygon_touches_mesh(std::span<const Vector3> polygon, const Mesh& target,
                          std::span<const Triangle> target_triangles) {
  const csg_detail::FlatFaces faces = csg_detail::flatten_faces(target);
  csg_detail::TargetTouch touch{faces, target_triangles, csg_detail::largest_coordinate(target, target), {}, {}, {}, {},
                                {}};
  return touch.touches(polygon);
}

}  // namespace rulka
