// Mesh subtraction without a global intersection structure. Notation: n a
// face normal, V and H signed distances of a cutter corner and the next one
// from the face plane; crossings are found where V H < 0.
#include "rulka/core/csg/subtract_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/mesh_validity.hpp"
#include "rulka/core/csg/cut_ring_faces.hpp"
#include "rulka/core/geometry/face_planes.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/modeling/remove_faces.hpp"

namespace rulka {

namespace {

// The 32-bit square of 0.001, one step above 1e-6.
constexpr float kNearSquared = 0.001f * 0.001f;
constexpr Vector3 kRayDirection{0.87674385f, 0.23462076f, 0.41984919f};

float squared(Vector3 v) { return dot(v, v); }

// Corner positions of a face, or nothing when a corner has no vertex.
std::optional<std::vector<Vector3>> corner_positions(const Face& face, const IdMap<Vector3>& positions) {
  std::vector<Vector3> out;
  out.reserve(face.vertex_ids.size());
  for (const Uuid& id : face.vertex_ids) {
    const auto it = positions.find(id);
    if (it == positions.end()) return std::nullopt;
    out.push_back(it->second);
  }
  return out;
}

IdMap<Vector3> position_map(const Mesh& mesh) {
  IdMap<Vector3> positions;
  positions.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) positions.emplace(vertex.id, vertex.position);
  return positions;
}

// The unit normal of the first fan triangle (p0, pk, pk+1) whose cross
// product is long enough for the polygon's size (fan_cross_tolerance).
std::optional<Vector3> first_fan_normal(std::span<const Vector3> p) {
  const float tolerance = fan_cross_tolerance(p);
  for (std::size_t k = 1; k + 1 < p.size(); ++k) {
    const Vector3 c = cross(p[k] - p[0], p[k + 1] - p[0]);
    if (squared(c) > tolerance) return unit_or_zero(c);
  }
  return std::nullopt;
}

// Inside when every side's signed area (as fan_triangle_signed_areas) is at
// least -0.001, or else every one at most 0.001; computed without a list.
// The area slack shrinks with polygons smaller than a unit (scaled by the
// squared longest side): a fixed 0.001 would take in points far outside a
// small face.
bool inside_polygon_test(std::span<const Vector3> polygon, Vector3 point, Vector3 normal) {
  const float slack = 0.001f * unit_capped_size_squared(polygon);
  bool all_above = true, all_below = true;
  for (std::size_t i = 0; i < polygon.size() && (all_above || all_below); ++i) {
    const Vector3 a = polygon[i];
    const Vector3 b = polygon[(i + 1) % polygon.size()];
    const float area = dot(cross(b - a, point - a), normal);
    all_above = all_above && area >= -slack;
    all_below = all_below && area <= slack;
  }
  return all_above || all_below;
}

void add_distinct(std::vector<Vector3>& points, Vector3 p) {
  for (const Vector3& q : points) {
    if (squared(p - q) <= kNearSquared) return;
  }
  points.push_back(p);
}

// Whether the outline can stand for the cross-section: each of its sides
// must run along the cutter's surface. Sorting points by angle cannot follow
// a non-convex cross-section, and an outline clipped by the face boundary
// closes across the cutter's inside; both would leave a hole unlined.
bool outline_follows_cutter(std::span<const Vector3> outline, std::span<const Triangle> cutter_triangles) {
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Vector3 middle = (outline[i] + outline[(i + 1) % outline.size()]) * 0.5f;
    if (!point_on_mesh_surface(middle, cutter_triangles)) return false;
  }
  return true;
}

std::size_t open_side_count(const Mesh& mesh) {
  std::size_t open = 0;
  for (const auto& [key, uses] : count_edge_face_uses(mesh.faces)) open += uses == 1 ? 1 : 0;
  return open;
}

}  // namespace

std::vector<Triangle> mesh_fan_triangles(const Mesh& mesh) {
  const IdMap<Vector3> positions = position_map(mesh);
  std::vector<Triangle> triangles;
  for (const Face& face : mesh.faces) {
    const auto p = corner_positions(face, positions);
    if (!p) continue;
    for (std::size_t i = 1; i + 1 < p->size(); ++i) triangles.push_back({(*p)[0], (*p)[i], (*p)[i + 1]});
  }
  return triangles;
}

std::vector<float> fan_triangle_signed_areas(std::span<const Vector3> polygon, Vector3 point, Vector3 normal) {
  std::vector<float> out;
  out.reserve(polygon.size());
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vector3 a = polygon[i];
    const Vector3 b = polygon[(i + 1) % polygon.size()];
    out.push_back(dot(cross(b - a, point - a), normal));
  }
  return out;
}

namespace {

// The cutter read once: each face's corner positions (faces with a missing
// vertex left out) and the box around all its vertices.
struct CutterShape {
  std::vector<std::vector<Vector3>> faces;
  Vector3 low{}, high{};
  bool empty = true;
};

CutterShape prepare_cutter(const Mesh& cutter) {
  CutterShape shape;
  const IdMap<Vector3> positions = position_map(cutter);
  for (const Face& face : cutter.faces) {
    if (auto corners = corner_positions(face, positions)) shape.faces.push_back(std::move(*corners));
  }
  for (const Vertex& vertex : cutter.vertices) {
    const Vector3 p = vertex.position;
    if (shape.empty) {
      shape.low = shape.high = p;
      shape.empty = false;
    }
    shape.low = {std::fmin(shape.low.x, p.x), std::fmin(shape.low.y, p.y), std::fmin(shape.low.z, p.z)};
    shape.high = {std::fmax(shape.high.x, p.x), std::fmax(shape.high.y, p.y), std::fmax(shape.high.z, p.z)};
  }
  return shape;
}

// Whether every cutter vertex lies clearly on one side of the plane, so no
// corner is near it and no side crosses it (a margin above the 0.001 the
// outline uses covers rounding).
bool cutter_clear_of_plane(const CutterShape& shape, Vector3 p0, Vector3 n) {
  if (shape.empty) return true;
  float lowest = std::numeric_limits<float>::infinity(), highest = -lowest;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 q{corner & 1 ? shape.high.x : shape.low.x, corner & 2 ? shape.high.y : shape.low.y,
                    corner & 4 ? shape.high.z : shape.low.z};
    const float d = dot(q - p0, n);
    lowest = std::fmin(lowest, d);
    highest = std::fmax(highest, d);
  }
  const float margin = 0.002f + 1e-5f * (std::fabs(lowest) + std::fabs(highest));
  return lowest > margin || highest < -margin;
}

std::optional<std::vector<Vector3>> outline_against(std::span<const Vector3> face_corners, const CutterShape& cutter) {
  if (face_corners.size() < 3) return std::nullopt;
  const auto normal = first_fan_normal(face_corners);
  if (!normal) return std::nullopt;
  const Vector3 n = *normal;
  const Vector3 p0 = face_corners[0];
  if (cutter_clear_of_plane(cutter, p0, n)) return std::nullopt;
  std::vector<Vector3> points;
  for (const auto& corners : cutter.faces) {
    if (corners.size() < 2) continue;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vector3 s = corners[i];
      const Vector3 w = corners[(i + 1) % corners.size()];
      const float v = dot(s - p0, n);
      const float h = dot(w - p0, n);
      if (std::fabs(v) <= 0.001f && inside_polygon_test(face_corners, s, n)) add_distinct(points, s);
      if (v * h < -kNearSquared) {
        const Vector3 x = s + (w - s) * (v / (v - h));
        if (inside_polygon_test(face_corners, x, n)) add_distinct(points, x);
      }
    }
  }
  if (points.size() < 3) return std::nullopt;
  return sort_points_around_centroid(points, n);
}

}  // namespace

std::optional<std::vector<Vector3>> face_cut_outline(std::span<const Vector3> face_corners, const Mesh& cutter) {
  return outline_against(face_corners, prepare_cutter(cutter));
}

std::vector<std::vector<Vector3>> csg_face_cut_polygons(const Mesh& mesh, const Mesh& other) {
  const IdMap<Vector3> positions = position_map(mesh);
  const CutterShape shape = prepare_cutter(other);
  std::vector<std::vector<Vector3>> out;
  for (const Face& face : mesh.faces) {
    const auto corners = corner_positions(face, positions);
    if (!corners) continue;
    if (auto outline = outline_against(*corners, shape)) out.push_back(std::move(*outline));
  }
  return out;
}

bool point_inside_by_ray_parity(Vector3 point, std::span<const Triangle> triangles) {
  // Crossings within 0.001 merge only when they come through surfaces facing
  // the same way (the ray through an edge or corner shared by triangles of
  // one sheet). An entry and an exit that close (a thin wall, a ray clipping
  // a corner, a ray grazing a silhouette) are two crossings: merging them
  // would flip the parity.
  std::vector<std::pair<float, bool>> crossings;
  for (const Triangle& triangle : triangles) {
    const Vector3 e1 = triangle.b - triangle.a;
    const Vector3 e2 = triangle.c - triangle.a;
    const Vector3 p = cross(kRayDirection, e2);
    const float det = dot(e1, p);
    if (std::fabs(det) <= 1e-6f) continue;
    const Vector3 t0 = point - triangle.a;
    const float u = dot(t0, p) / det;
    if (!(u >= -1e-6f && u <= 1.000001f)) continue;
    const Vector3 q = cross(t0, e1);
    const float v = dot(kRayDirection, q) / det;
    if (v < -1e-6f || u + v > 1.000001f) continue;
    const float t = dot(e2, q) / det;
    if (!(t > 1e-4f)) continue;
    const bool entering = det > 0;
    const bool seen = std::any_of(crossings.begin(), crossings.end(), [&](const auto& c) {
      return c.second == entering && std::fabs(c.first - t) <= 0.001f;
    });
    if (!seen) crossings.push_back({t, entering});
  }
  return crossings.size() % 2 == 1;
}

bool point_on_mesh_surface(Vector3 point, std::span<const Triangle> triangles) {
  for (const Triangle& triangle : triangles) {
    const Vector3 corners[3] = {triangle.a, triangle.b, triangle.c};
    const Vector3 c = cross(triangle.b - triangle.a, triangle.c - triangle.a);
    if (!(squared(c) > fan_cross_tolerance(corners))) continue;
    const Vector3 n = unit_or_zero(c);
    if (std::fabs(dot(point - triangle.a, n)) > 0.001f) continue;
    if (inside_polygon_test(corners, point, n)) return true;
  }
  return false;
}

namespace {

// polygon_touches_mesh with the ambiguity of its ray tests reported.
bool polygon_touches(std::span<const Vector3> polygon, const Mesh& target, const IdMap<Vector3>& positions,
                     std::span<const Triangle> triangles) {
  const auto inside_or_on = [&](Vector3 p) {
    return point_inside_by_ray_parity(p, triangles) || point_on_mesh_surface(p, triangles);
  };
  Vector3 centre{};
  for (const Vector3& p : polygon) centre += p;
  if (!polygon.empty()) centre = centre / static_cast<float>(polygon.size());
  if (inside_or_on(centre)) return true;
  for (const Vector3& p : polygon) {
    if (inside_or_on(p)) return true;
  }
  for (const Face& face : target.faces) {
    const auto corners = corner_positions(face, positions);
    if (!corners || corners->size() < 3) continue;
    const auto normal = first_fan_normal(*corners);
    if (!normal) continue;
    const Vector3 f0 = (*corners)[0];
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Vector3 k = polygon[i];
      const Vector3 m = polygon[(i + 1) % polygon.size()];
      const float v = dot(k - f0, *normal);
      const float z = dot(m - f0, *normal);
      if (v * z < -1e-6f && inside_polygon_test(*corners, k + (m - k) * (v / (v - z)), *normal)) return true;
    }
  }
  return false;
}

}  // namespace

bool polygon_touches_mesh(std::span<const Vector3> polygon, const Mesh& target,
                          std::span<const Triangle> target_triangles) {
  return polygon_touches(polygon, target, position_map(target), target_triangles);
}

std::vector<SupportingPlane> collect_supporting_planes(const Mesh& target) {
  Vector3 centre{};
  std::vector<Vector3> points;
  points.reserve(target.vertices.size());
  for (const Vertex& vertex : target.vertices) {
    centre += vertex.position;
    points.push_back(vertex.position);
  }
  if (!points.empty()) centre = centre / static_cast<float>(points.size());
  const IdMap<Vector3> positions = position_map(target);
  std::vector<SupportingPlane> planes;
  for (const Face& face : target.faces) {
    if (const auto plane = face_supporting_plane(face, positions, centre, points)) {
      planes.push_back({plane->point, plane->normal});
    }
  }
  return planes;
}

std::vector<Vector3> clip_polygon_by_planes(std::span<const Vector3> polygon, std::span<const SupportingPlane> planes) {
  std::vector<Vector3> current(polygon.begin(), polygon.end());
  for (const SupportingPlane& plane : planes) {
    if (current.size() < 3) return {};
    std::vector<Vector3> next;
    const std::size_t count = current.size();
    for (std::size_t j = 0; j < count; ++j) {
      const Vector3 cur = current[j];
      const Vector3 prev = current[(j + count - 1) % count];
      const float du = dot(cur - plane.point, plane.normal);
      const float dv = dot(prev - plane.point, plane.normal);
      const bool cur_in = du <= 0.001f;
      const bool prev_in = dv <= 0.001f;
      if (cur_in != prev_in && std::fabs(dv - du) > 1e-6f) add_distinct(next, prev + (cur - prev) * (dv / (dv - du)));
      if (cur_in) add_distinct(next, cur);
    }
    current = std::move(next);
  }
  std::vector<Vector3> out;
  for (const Vector3& p : current) {
    if (!out.empty() && squared(p - out.back()) <= kNearSquared) continue;
    out.push_back(p);
  }
  if (out.size() > 1 && squared(out.back() - out.front()) <= kNearSquared) out.pop_back();
  return out;
}

bool face_is_nondegenerate(const Face& face, const IdMap<Vector3>& positions) {
  const auto corners = corner_positions(face, positions);
  if (!corners) return false;
  const IdSet distinct(face.vertex_ids.begin(), face.vertex_ids.end());
  if (distinct.size() != face.vertex_ids.size()) return false;
  return corners->size() >= 3 && first_fan_normal(*corners).has_value();
}

void retain_nondegenerate_faces(std::vector<Face>& faces, const IdMap<Vector3>& positions) {
  std::erase_if(faces, [&](const Face& face) { return !face_is_nondegenerate(face, positions); });
}

void remove_faces_in_place(Mesh& mesh, const IdSet& face_ids) {
  if (auto smaller = remove_faces(mesh, face_ids)) {
    smaller->id = mesh.id;
    mesh = std::move(*smaller);
  }
}

bool is_closed_up_to_t_junctions(const Mesh& mesh) {
  // Directed sides per key: how many run first -> second and how many back.
  struct Uses {
    std::uint32_t forward = 0, backward = 0;
  };
  const auto count = [](const std::vector<std::pair<Uuid, Uuid>>& sides) {
    EdgeKeyMap<Uses> uses;
    for (const auto& [from, to] : sides) {
      Uses& u = uses[make_edge_key(from, to)];
      (from < to || from == to ? u.forward : u.backward) += 1;
    }
    return uses;
  };
  std::vector<std::pair<Uuid, Uuid>> sides;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) sides.push_back({face.vertex_ids[i], face.vertex_ids[(i + 1) % n]});
  }
  std::vector<std::pair<Uuid, Uuid>> unmatched;
  for (const auto& [key, u] : count(sides)) {
    for (std::uint32_t k = u.backward; k < u.forward; ++k) unmatched.push_back({key.first, key.second});
    for (std::uint32_t k = u.forward; k < u.backward; ++k) unmatched.push_back({key.second, key.first});
  }
  if (unmatched.empty()) return true;
  const IdMap<Vector3> positions = position_map(mesh);
  IdSet loose;
  for (const auto& [from, to] : unmatched) {
    if (!positions.contains(from) || !positions.contains(to)) return false;
    loose.insert(from);
    loose.insert(to);
  }
  const std::vector<Uuid> candidates = sorted_ids(loose);
  std::vector<std::pair<Uuid, Uuid>> pieces;
  for (const auto& [from, to] : unmatched) {
    const Vector3 a = positions.at(from);
    const Vector3 d = positions.at(to) - a;
    const float length = squared(d);
    if (!(length > 0)) return false;
    std::vector<std::pair<float, Uuid>> between;
    for (const Uuid& id : candidates) {
      if (id == from || id == to) continue;
      const Vector3 p = positions.at(id);
      const float t = dot(p - a, d) / length;
      if (!(t > 0 && t < 1)) continue;
      if (squared(a + d * t - p) <= 1e-4f * 1e-4f) between.push_back({t, id});
    }
    std::sort(between.begin(), between.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    Uuid last = from;
    for (const auto& [t, id] : between) {
      pieces.push_back({last, id});
      last = id;
    }
    pieces.push_back({last, to});
  }
  for (const auto& [key, u] : count(pieces)) {
    if (u.forward != u.backward) return false;
  }
  return true;
}

SubtractionResult subtract_mesh(const Mesh& target, const Mesh& cutter) {
  SubtractionResult result;
  const auto unchanged = [&]() {
    result.mesh = target;
    result.changed = false;
    return std::move(result);
  };
  Mesh w = target;
  const std::vector<Triangle> cutter_triangles = mesh_fan_triangles(cutter);
  const CutterShape cutter_shape = prepare_cutter(cutter);
  const IdMap<Vector3> target_positions = position_map(target);

  // Target faces are whole in W until they are cut; corner positions come
  // from the target's own vertices, which W keeps.
  for (const Face& face : target.faces) {
    const auto corners = corner_positions(face, target_positions);
    if (!corners || corners->size() < 3) continue;
    if (const auto outline = outline_against(*corners, cutter_shape)) {
      if (!outline_follows_cutter(*outline, cutter_triangles)) return unchanged();
      if (auto cut = build_cut_ring_faces(w, face.id, *outline, CutRingBand::bridged)) {
        remove_faces_in_place(cut->mesh, IdSet{cut->cap_face_id});
        result.removed.insert(cut->cap_face_id);
        w = std::move(cut->mesh);
      }
      continue;
    }
    Vector3 centre{};
    for (const Vector3& p : *corners) centre += p;
    centre = centre / static_cast<float>(corners->size());
    if (point_inside_by_ray_parity(centre, cutter_triangles)) result.removed.insert(face.id);
  }
  remove_faces_in_place(w, result.removed);

  const std::vector<SupportingPlane> planes = collect_supporting_planes(target);
  const std::vector<Triangle> target_triangles = mesh_fan_triangles(target);
  PositionKeyMap keys;
  for (const Vertex& vertex : w.vertices) keys.try_emplace(position_key(vertex.position), vertex.id);
  const IdMap<Vector3> cutter_positions = position_map(cutter);
  for (const Face& face : cutter.faces) {
    const auto corners = corner_positions(face, cutter_positions);
    if (!corners) continue;
    const std::vector<Vector3> clipped = clip_polygon_by_planes(*corners, planes);
    if (clipped.size() < 3) continue;
    if (!polygon_touches(clipped, target, target_positions, target_triangles)) continue;
    Face added;
    added.id = new_uuid();
    added.vertex_ids = vertex_ids_for_positions(clipped, keys, w.vertices);
    added.material_id = face.material_id;
    added.paint_grid = face.paint_grid;
    result.added.insert(added.id);
    w.faces.push_back(std::move(added));
  }
  retain_nondegenerate_faces(w.faces, position_map(w));
  sync_mesh_edges(w);

  if (!validate_mesh(w)) return unchanged();
  if (result.added.empty() && result.removed.empty()) return unchanged();
  // A closed target must stay closed: a hole the method could not line is a
  // refusal, never a result.
  if (open_side_count(target) == 0 && !is_closed_up_to_t_junctions(w)) return unchanged();
  result.mesh = std::move(w);
  result.changed = true;
  return result;
}

}  // namespace rulka
