#include "rulka/core/modeling/region_inset.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/modeling/polygon_corner_filters.hpp"
#include "rulka/core/topology/loop_chaining.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {
namespace {

float dot2(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

}  // namespace

Vector3 inset_corner_offset(std::span<const Vector3> directions, float amount) {
  std::vector<Vector3> kept;
  for (const Vector3& direction : directions) {
    if (!(dot(direction, direction) > 1e-6f)) continue;
    const Vector3 unit = unit_or_zero(direction);
    const bool parallel =
        std::any_of(kept.begin(), kept.end(), [&](const Vector3& k) { return std::fabs(dot(k, unit)) > 0.999f; });
    if (!parallel) kept.push_back(unit);
  }
  if (!(amount > 0) || kept.empty()) return {};
  if (kept.size() == 1) return kept[0] * amount;
  if (kept.size() == 2) {
    const float c = dot(kept[0], kept[1]);
    const float q = 1.0f - c * c;
    if (std::fabs(q) > 1e-4f) return (kept[0] + kept[1]) * (amount * (1.0f - c) / q);
    return unit_or_zero(kept[0] + kept[1]) * amount;
  }
  const Vector3 k0 = kept[0], k1 = kept[1], k2 = kept[2];
  float g[3][3] = {{dot(k0, k0), dot(k0, k1), dot(k0, k2)},
                   {dot(k1, k0), dot(k1, k1), dot(k1, k2)},
                   {dot(k2, k0), dot(k2, k1), dot(k2, k2)}};
  for (int i = 0; i < 3; ++i) g[i][i] += 1e-4f;
  const auto det3 = [](const float m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const float det = det3(g);
  if (!(std::fabs(det) > 1e-6f)) {
    Vector3 sum{};
    for (const Vector3& k : kept) sum += k;
    return unit_or_zero(sum) * amount;
  }
  float c[3];
  for (int column = 0; column < 3; ++column) {
    float m[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] = j == column ? amount : g[i][j];
    }
    c[column] = det3(m) / det;
  }
  return k0 * c[0] + k1 * c[1] + k2 * c[2];
}

IdMap<Vector3> offset_vertex_positions(std::span<const Uuid> ids, const IdMap<Vector3>& positions,
                                       const IdMap<std::vector<Vector3>>& directions, float amount) {
  IdMap<Vector3> moved;
  for (const Uuid& id : ids) {
    const auto position = positions.find(id);
    if (position == positions.end()) continue;
    const auto found = directions.find(id);
    const Vector3 offset = found == directions.end() ? inset_corner_offset({}, amount)
                                                     : inset_corner_offset(found->second, amount);
    moved.insert_or_assign(id, position->second + offset);
  }
  return moved;
}

std::optional<std::vector<float>> mean_value_weights(Vector2 point, std::span<const Vector2> polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return std::nullopt;
  std::vector<Vector2> s(n);
  std::vector<float> r(n);
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = polygon[i] - point;
    r[i] = std::sqrt(dot2(s[i], s[i]));
  }
  std::vector<float> weights(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    if (r[i] <= 1e-6f) {
      weights[i] = 1.0f;
      return weights;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Vector2 h = polygon[j] - polygon[i];
    const float hh = dot2(h, h);
    if (!(hh > 1e-12f)) continue;
    const float t = std::clamp(dot2(point - polygon[i], h) / hh, 0.0f, 1.0f);
    const Vector2 foot = polygon[i] + h * t;
    const Vector2 off = point - foot;
    if (dot2(off, off) <= 1e-12f) {
      weights[i] += 1.0f - t;
      weights[j] += t;
      return weights;
    }
  }
  std::vector<float> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const float den = dot2(s[i], s[j]) + r[i] * r[j];
    if (!(std::fabs(den) > 1e-6f)) {
      // The side subtends a straight angle: the point lies on it, though
      // rounding kept the test above from seeing that (a side a hundred
      // units long puts its foot points micrometres off). The weights' limit
      // there is linear along the side.
      if (!(dot2(s[i], s[j]) < 0)) return std::nullopt;
      std::fill(weights.begin(), weights.end(), 0.0f);
      weights[i] = r[j] / (r[i] + r[j]);
      weights[j] = r[i] / (r[i] + r[j]);
      return weights;
    }
    a[i] = cross2(s[i], s[j]) / den;
  }
  float sum = 0;
  for (std::size_t j = 0; j < n; ++j) {
    weights[j] = (a[(j + n - 1) % n] + a[j]) / r[j];
    sum += weights[j];
  }
  if (!(std::fabs(sum) > 1e-6f)) return std::nullopt;
  for (float& w : weights) w /= sum;
  return weights;
}

std::optional<Vector3> weighted_position_sum(std::span<const Uuid> ids, std::span<const float> weights,
                                             const IdMap<Vector3>& positions) {
  Vector3 sum{};
  const std::size_t count = std::min(ids.size(), weights.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = positions.find(ids[i]);
    if (found == positions.end()) return std::nullopt;
    sum += found->second * weights[i];
  }
  return sum;
}

std::optional<Vector2> polygon_area_centroid(std::span<const Vector2> points) {
  const std::size_t n = points.size();
  if (n <= 2) return std::nullopt;
  float twice_area = 0;
  Vector2 weighted{};
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 p = points[i];
    const Vector2 q = points[(i + 1) % n];
    const float c = p.x * q.y - p.y * q.x;
    twice_area += c;
    weighted = weighted + (p + q) * c;
  }
  if (!(std::fabs(twice_area) > 1e-6f)) return std::nullopt;
  return weighted * (1.0f / (3.0f * twice_area));
}

bool faces_share_plane(std::span<const Face* const> faces, const IdMap<Vector3>& positions) {
  if (faces.empty()) return false;
  const auto first = resolve_face_positions(*faces.front(), positions);
  if (!first) return false;
  const auto reference = polygon_unit_normal(*first);
  if (!reference) return false;
  const Vector3 q = first->front();
  for (const Face* face : faces) {
    const auto corners = resolve_face_positions(*face, positions);
    if (!corners) return false;
    const auto normal = polygon_unit_normal(*corners);
    if (!normal || !(std::fabs(dot(*normal, *reference)) > 0.999f)) return false;
    for (const Vector3& p : *corners) {
      if (!(std::fabs(dot(p - q, *reference)) <= 1e-4f)) return false;
    }
  }
  return true;
}

std::optional<RegionInset> inset_region(std::span<const Face* const> faces, float amount,
                                        const IdMap<Vector3>& positions) {
  if (std::isnan(amount)) return std::nullopt;

  // Face pass: normals, the region's vertices in first-appearance order, and
  // how often the region walks each side.
  std::vector<Vector3> normals;
  normals.reserve(faces.size());
  std::vector<Uuid> region_vertices;
  IdSet seen_vertices;
  EdgeKeyMap<std::uint32_t> side_uses;
  for (const Face* face : faces) {
    if (face->vertex_ids.size() < 3) return std::nullopt;
    const auto corners = resolve_face_positions(*face, positions);
    if (!corners) return std::nullopt;
    const auto normal = polygon_unit_normal(*corners);
    if (!normal) return std::nullopt;
    normals.push_back(*normal);
    const std::size_t n = face->vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& id = face->vertex_ids[i];
      if (seen_vertices.insert(id).second) region_vertices.push_back(id);
      ++side_uses[make_edge_key(id, face->vertex_ids[(i + 1) % n])];
    }
  }

  // Boundary pass: sides used once, their inward directions at both ends.
  RegionInset result;
  std::vector<std::pair<Uuid, Uuid>> pairs;
  IdMap<std::vector<Vector3>> inward;
  float shortest = std::numeric_limits<float>::infinity();
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const Face& face = *faces[f];
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = face.vertex_ids[i];
      const Uuid& b = face.vertex_ids[(i + 1) % n];
      if (side_uses.at(make_edge_key(a, b)) != 1) continue;
      const Vector3 d = positions.at(b) - positions.at(a);
      const float length = length_of(d);
      if (!(length > 1e-4f)) return std::nullopt;
      const Vector3 w = cross(normals[f], d / length);
      if (!(dot(w, w) > 1e-6f)) return std::nullopt;
      const Vector3 into_face = unit_or_zero(w);
      shortest = std::min(shortest, length);
      inward[a].push_back(into_face);
      inward[b].push_back(into_face);
      pairs.emplace_back(a, b);
      result.boundary_edges.push_back({a, b, face.material_id});
    }
  }

  if (pairs.size() < 3 || !std::isfinite(shortest)) return std::nullopt;
  auto loop = chain_edge_pairs_into_loop(pairs);
  if (!loop) return std::nullopt;
  const auto loop_positions = collect_vertex_positions(*loop, positions);
  if (!loop_positions || loop_positions->size() < 3) return std::nullopt;

  // A shared plane gives the boundary a 2-D outline.
  std::optional<PlaneBasis> basis;
  std::optional<std::vector<Vector2>> flat_loop;
  if (faces_share_plane(faces, positions)) {
    basis = plane_basis_from_points(*loop_positions);
    if (basis) flat_loop = project_points_to_frame(*loop_positions, *basis);
  }

  const auto convex_loop = keep_if_convex_polygon(flat_loop);
  float limit = 0.45f * shortest;
  if (convex_loop) {
    if (const auto centroid = polygon_area_centroid(*convex_loop)) {
      limit = max_safe_inset_distance(centroid, limit, *convex_loop);
    }
  }
  // A degenerate outline could leave no side to measure; the edge-length
  // bound keeps the amount finite.
  if (!std::isfinite(limit)) limit = 0.45f * shortest;
  limit = std::max(limit, 0.0f);
  const float clamped = std::clamp(amount, 0.0f, limit);
  if (!(clamped > 1e-4f)) return std::nullopt;

  const std::vector<std::size_t> kept = filter_polygon_corners(convex_loop);
  std::vector<Uuid> kept_ids;
  std::vector<Vector2> kept_flat;
  for (const std::size_t index : kept) {
    kept_ids.push_back((*loop)[index]);
    kept_flat.push_back((*convex_loop)[index]);
  }
  const IdMap<Vector3> targets = offset_vertex_positions(kept_ids, positions, inward, clamped);

  result.moved_vertices.reserve(region_vertices.size());
  const std::vector<Vector3> no_directions;
  for (const Uuid& id : region_vertices) {
    const auto found = positions.find(id);
    if (found == positions.end()) return std::nullopt;
    const Vector3 p = found->second;
    Vector3 moved;
    if (flat_loop) {
      const Vector3 single[1] = {p};
      const Vector2 p2 = project_points_to_frame(single, *basis)[0];
      const auto weights = mean_value_weights(p2, kept_flat);
      if (!weights) return std::nullopt;
      const auto sum = weighted_position_sum(kept_ids, *weights, targets);
      if (!sum) return std::nullopt;
      moved = *sum;
    } else {
      const auto directions = inward.find(id);
      moved = p + inset_corner_offset(directions == inward.end() ? no_directions : directions->second, clamped);
    }
    result.moved_vertices.insert_or_assign(id, Vertex{new_uuid(), moved});
  }
  result.boundary_loop = std::move(*loop);
  result.limit = limit;
  return result;
}

std::optional<RegionInset> inset_region(std::span<const Face> faces, float amount, const IdMap<Vector3>& positions) {
  std::vector<const Face*> pointers;
  pointers.reserve(faces.size());
  for (const Face& face : faces) pointers.push_back(&face);
  return inset_region(pointers, amount, positions);
}

}  // namespace rulka
