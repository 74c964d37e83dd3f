#include "rulka/core/modeling/region_inset.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "modeling/region_inset_flat.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/polygon_corner_filters.hpp"
#include "rulka/core/topology/loop_chaining.hpp"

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
    const Vector3 offset =
        found == directions.end() ? inset_corner_offset({}, amount) : inset_corner_offset(found->second, amount);
    moved.insert_or_assign(id, position->second + offset);
  }
  return moved;
}

namespace {

// Scratch lists of the weights, kept by the caller so that weighing every
// vertex of a large region allocates once.
struct MeanValueScratch {
  std::vector<Vector2> s;
  std::vector<float> r;
  std::vector<float> a;
};

// Writes the weights of `point` over `polygon` into `weights` (resized to the
// polygon); false where mean_value_weights gives nothing.
bool mean_value_weights_into(Vector2 point, std::span<const Vector2> polygon, MeanValueScratch& scratch,
                             std::vector<float>& weights) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  std::vector<Vector2>& s = scratch.s;
  std::vector<float>& r = scratch.r;
  s.resize(n);
  r.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = polygon[i] - point;
    r[i] = std::sqrt(dot2(s[i], s[i]));
  }
  weights.assign(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    if (r[i] <= 1e-6f) {
      weights[i] = 1.0f;
      return true;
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
      return true;
    }
  }
  std::vector<float>& a = scratch.a;
  a.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const float den = dot2(s[i], s[j]) + r[i] * r[j];
    if (!(std::fabs(den) > 1e-6f)) {
      // The side subtends a straight angle: the point lies on it, though
      // rounding kept the test above from seeing that (a side a hundred
      // units long puts its foot points micrometres off). The weights' limit
      // there is linear along the side.
      if (!(dot2(s[i], s[j]) < 0)) return false;
      std::fill(weights.begin(), weights.end(), 0.0f);
      weights[i] = r[j] / (r[i] + r[j]);
      weights[j] = r[i] / (r[i] + r[j]);
      return true;
    }
    a[i] = cross2(s[i], s[j]) / den;
  }
  float sum = 0;
  for (std::size_t j = 0; j < n; ++j) {
    weights[j] = (a[(j + n - 1) % n] + a[j]) / r[j];
    sum += weights[j];
  }
  if (!(std::fabs(sum) > 1e-6f)) return false;
  for (float& w : weights) w /= sum;
  return true;
}

}  // namespace

std::optional<std::vector<float>> mean_value_weights(Vector2 point, std::span<const Vector2> polygon) {
  MeanValueScratch scratch;
  std::vector<float> weights;
  if (!mean_value_weights_into(point, polygon, scratch, weights)) return std::nullopt;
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

namespace {

// Notation: `region.points[v]` is the position of vertex number v;
// `region.corner_vertex[c]` is the number of corner c, the corners of face f
// running from `region.face_start[f]` to `region.face_start[f + 1]`. Everything
// here works on these arrays; ids are only copied into the result.

std::size_t next_region_corner(const modeling_detail::NumberedRegion& region, std::size_t f, std::size_t c) {
  return c + 1 == region.face_start[f + 1] ? region.face_start[f] : c + 1;
}

// Face pass: the unit normal per face; nothing when a face has none.
std::optional<std::vector<Vector3>> region_face_normals(const modeling_detail::NumberedRegion& region,
                                                        std::size_t face_count) {
  std::vector<Vector3> normals;
  normals.reserve(face_count);
  std::vector<Vector3> corner_points;
  for (std::size_t f = 0; f < face_count; ++f) {
    corner_points.clear();
    for (std::size_t c = region.face_start[f]; c < region.face_start[f + 1]; ++c) {
      corner_points.push_back(region.points[region.corner_vertex[c]]);
    }
    const auto normal = polygon_unit_normal(corner_points);
    if (!normal) return std::nullopt;
    normals.push_back(*normal);
  }
  return normals;
}

// side_uses[c]: how many corner sides share the undirected side that starts
// at corner c. The sides are bucketed by their lower vertex number (the
// numbers are dense), and a bucket's sides are counted by their higher end
// in a table cleared again after each bucket: linear, where sorting the
// keys cost a tenth of a small inset.
std::vector<std::uint32_t> count_region_side_uses(const modeling_detail::NumberedRegion& region,
                                                  std::size_t face_count) {
  const std::vector<std::uint32_t>& corner_vertex = region.corner_vertex;
  const std::vector<std::uint32_t>& face_start = region.face_start;
  std::vector<std::uint32_t> side_uses(corner_vertex.size(), 0);
  const std::size_t numbered = region.points.size();
  std::vector<std::uint32_t> high(corner_vertex.size());
  std::vector<std::uint32_t> bucket_start(numbered + 2, 0);
  for (std::size_t f = 0; f < face_count; ++f) {
    for (std::size_t c = face_start[f]; c < face_start[f + 1]; ++c) {
      const std::uint32_t a = corner_vertex[c];
      const std::uint32_t b = corner_vertex[next_region_corner(region, f, c)];
      high[c] = std::max(a, b);
      ++bucket_start[std::min(a, b) + 2];
    }
  }
  for (std::size_t v = 2; v < bucket_start.size(); ++v) bucket_start[v] += bucket_start[v - 1];
  std::vector<std::uint32_t> by_low(corner_vertex.size());
  for (std::size_t f = 0; f < face_count; ++f) {
    for (std::size_t c = face_start[f]; c < face_start[f + 1]; ++c) {
      const std::uint32_t low = std::min(corner_vertex[c], corner_vertex[next_region_corner(region, f, c)]);
      by_low[bucket_start[low + 1]++] = static_cast<std::uint32_t>(c);
    }
  }
  std::vector<std::uint32_t> count_of_high(numbered, 0);
  for (std::size_t v = 0; v < numbered; ++v) {
    const auto bucket = std::span(by_low).subspan(bucket_start[v], bucket_start[v + 1] - bucket_start[v]);
    for (const std::uint32_t c : bucket) ++count_of_high[high[c]];
    for (const std::uint32_t c : bucket) side_uses[c] = count_of_high[high[c]];
    for (const std::uint32_t c : bucket) count_of_high[high[c]] = 0;
  }
  return side_uses;
}

// The region's boundary: the sides used once and their inward directions
// at both ends (kept per vertex in discovery order: the corner offset
// depends on it).
struct RegionBoundary {
  std::vector<std::pair<Uuid, Uuid>> pairs;
  IdMap<std::uint32_t> boundary_number;  // boundary vertex id -> number
  std::vector<std::pair<std::uint32_t, Vector3>> inward_steps;
  float shortest = std::numeric_limits<float>::infinity();
};

// Boundary pass, also filling the result's boundary edges and ends; false
// when a boundary side is too short or runs along its face's normal.
bool collect_region_boundary(std::span<const Face* const> faces, const modeling_detail::NumberedRegion& region,
                             std::span<const Vector3> normals, std::span<const std::uint32_t> side_uses,
                             RegionBoundary& boundary, modeling_detail::NumberedRegionInset& result) {
  const std::vector<Vector3>& points = region.points;
  const std::vector<std::uint32_t>& corner_vertex = region.corner_vertex;
  const std::vector<std::uint32_t>& face_start = region.face_start;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const Face& face = *faces[f];
    for (std::size_t c = face_start[f]; c < face_start[f + 1]; ++c) {
      if (side_uses[c] != 1) continue;
      const std::size_t i = c - face_start[f];
      const std::size_t c_next = next_region_corner(region, f, c);
      const Uuid& a = face.vertex_ids[i];
      const Uuid& b = face.vertex_ids[c_next - face_start[f]];
      const Vector3 d = points[corner_vertex[c_next]] - points[corner_vertex[c]];
      const float length = length_of(d);
      if (!(length > 1e-4f)) return false;
      const Vector3 w = cross(normals[f], d / length);
      if (!(dot(w, w) > 1e-6f)) return false;
      const Vector3 into_face = unit_or_zero(w);
      boundary.shortest = std::min(boundary.shortest, length);
      boundary.inward_steps.emplace_back(corner_vertex[c], into_face);
      boundary.inward_steps.emplace_back(corner_vertex[c_next], into_face);
      boundary.pairs.emplace_back(a, b);
      boundary.boundary_number.try_emplace(a, corner_vertex[c]);
      boundary.boundary_number.try_emplace(b, corner_vertex[c_next]);
      result.boundary_edges.push_back({a, b, face.material_id});
      result.boundary_ends.emplace_back(corner_vertex[c], corner_vertex[c_next]);
    }
  }
  return true;
}

// The inward directions grouped by vertex: inward[start[v] .. start[v + 1])
// are vertex v's, in discovery order.
struct InwardDirections {
  std::vector<std::uint32_t> start;
  std::vector<Vector3> inward;

  std::span<const Vector3> of(std::uint32_t v) const {
    return std::span<const Vector3>(inward.data() + start[v], start[v + 1] - start[v]);
  }
};

InwardDirections group_inward_directions(std::span<const std::pair<std::uint32_t, Vector3>> steps,
                                         std::size_t vertex_count) {
  InwardDirections grouped;
  grouped.start.assign(vertex_count + 1, 0);
  for (const auto& step : steps) ++grouped.start[step.first + 1];
  for (std::size_t v = 0; v < vertex_count; ++v) grouped.start[v + 1] += grouped.start[v];
  grouped.inward.resize(steps.size());
  std::vector<std::uint32_t> fill(grouped.start.begin(), grouped.start.end() - 1);
  for (const auto& step : steps) grouped.inward[fill[step.first]++] = step.second;
  return grouped;
}

// A shared plane gives the boundary a 2-D outline: every face turned like
// the first and every corner within reach of the first face's plane.
bool region_in_one_plane(const modeling_detail::NumberedRegion& region, std::span<const Vector3> normals) {
  const Vector3 reference = normals.front();
  const Vector3 q = region.points[region.corner_vertex[0]];
  for (std::size_t f = 0; f < normals.size(); ++f) {
    if (!(std::fabs(dot(normals[f], reference)) > 0.999f)) return false;
    for (std::size_t c = region.face_start[f]; c < region.face_start[f + 1]; ++c) {
      if (!(std::fabs(dot(region.points[region.corner_vertex[c]] - q, reference)) <= 1e-4f)) return false;
    }
  }
  return true;
}

// The boundary loop by vertex number and, for a region in one plane, its
// plane and its 2-D outline (kept when convex).
struct RegionOutline {
  std::vector<std::uint32_t> loop_vertices;
  std::optional<PlaneBasis> basis;
  std::optional<std::vector<Vector2>> flat_loop;
  std::optional<std::vector<Vector2>> convex_loop;
};

std::optional<RegionOutline> outline_region(const modeling_detail::NumberedRegion& region,
                                            std::span<const Vector3> normals, std::span<const Uuid> loop,
                                            const IdMap<std::uint32_t>& boundary_number) {
  RegionOutline outline;
  std::vector<Vector3> loop_positions;
  outline.loop_vertices.reserve(loop.size());
  loop_positions.reserve(loop.size());
  for (const Uuid& id : loop) {
    outline.loop_vertices.push_back(boundary_number.at(id));
    loop_positions.push_back(region.points[outline.loop_vertices.back()]);
  }
  if (loop_positions.size() < 3) return std::nullopt;
  if (region_in_one_plane(region, normals)) {
    outline.basis = plane_basis_from_points(loop_positions);
    if (outline.basis) outline.flat_loop = project_points_to_frame(loop_positions, *outline.basis);
  }
  outline.convex_loop = keep_if_convex_polygon(outline.flat_loop);
  return outline;
}

// The largest amount the region takes: under half its shortest boundary
// side and, for a convex outline, what its centroid allows.
float outline_inset_limit(const RegionOutline& outline, float shortest) {
  float limit = 0.45f * shortest;
  if (outline.convex_loop) {
    if (const auto centroid = polygon_area_centroid(*outline.convex_loop)) {
      limit = max_safe_inset_distance(centroid, limit, *outline.convex_loop);
    }
  }
  // A degenerate outline could leave no side to measure; the edge-length
  // bound keeps the amount finite.
  if (!std::isfinite(limit)) limit = 0.45f * shortest;
  return std::max(limit, 0.0f);
}

// Where every vertex of the region moves, by `amount`: in a plane, by mean
// value weights over the outline's kept corners to where those move; else
// along its own inward directions. False where the weights give nothing.
bool move_region_vertices(const modeling_detail::NumberedRegion& region, const RegionOutline& outline,
                          const InwardDirections& inward, float amount, std::vector<Vertex>& moved) {
  const std::vector<Vector3>& points = region.points;
  // The outline's kept corners and where each moves to.
  const std::vector<std::size_t> kept = filter_polygon_corners(outline.convex_loop);
  std::vector<Vector2> kept_flat;
  std::vector<Vector3> targets;
  kept_flat.reserve(kept.size());
  targets.reserve(kept.size());
  for (const std::size_t index : kept) {
    kept_flat.push_back((*outline.convex_loop)[index]);
    const std::uint32_t v = outline.loop_vertices[index];
    targets.push_back(points[v] + inset_corner_offset(inward.of(v), amount));
  }

  const std::size_t vertex_count = region.vertex_ids.size();
  std::vector<Vector2> flat_points;
  if (outline.flat_loop) flat_points = project_points_to_frame(points, *outline.basis);
  MeanValueScratch scratch;
  std::vector<float> weights;
  moved.reserve(vertex_count);
  for (std::size_t v = 0; v < vertex_count; ++v) {
    Vector3 at;
    if (outline.flat_loop) {
      if (!mean_value_weights_into(flat_points[v], kept_flat, scratch, weights)) return false;
      Vector3 sum{};
      for (std::size_t k = 0; k < kept.size(); ++k) sum += targets[k] * weights[k];
      at = sum;
    } else {
      at = points[v] + inset_corner_offset(inward.of(static_cast<std::uint32_t>(v)), amount);
    }
    moved.push_back(Vertex{new_uuid(), at});
  }
  return true;
}

}  // namespace

namespace modeling_detail {

std::optional<NumberedRegionInset> inset_numbered_region(std::span<const Face* const> faces,
                                                         const NumberedRegion& region, float amount) {
  if (std::isnan(amount)) return std::nullopt;
  const auto normals = region_face_normals(region, faces.size());
  if (!normals) return std::nullopt;
  const std::vector<std::uint32_t> side_uses = count_region_side_uses(region, faces.size());

  NumberedRegionInset result;
  RegionBoundary boundary;
  if (!collect_region_boundary(faces, region, *normals, side_uses, boundary, result)) return std::nullopt;
  if (boundary.pairs.size() < 3 || !std::isfinite(boundary.shortest)) return std::nullopt;
  const InwardDirections inward = group_inward_directions(boundary.inward_steps, region.vertex_ids.size());

  auto loop = chain_edge_pairs_into_loop(boundary.pairs);
  if (!loop) return std::nullopt;
  const auto outline = outline_region(region, *normals, *loop, boundary.boundary_number);
  if (!outline) return std::nullopt;

  const float limit = outline_inset_limit(*outline, boundary.shortest);
  const float clamped = std::clamp(amount, 0.0f, limit);
  if (!(clamped > 1e-4f)) return std::nullopt;
  if (!move_region_vertices(region, *outline, inward, clamped, result.moved)) return std::nullopt;
  result.boundary_loop = std::move(*loop);
  result.limit = limit;
  return result;
}

}  // namespace modeling_detail

std::optional<RegionInset> inset_region(std::span<const Face* const> faces, float amount,
                                        const IdMap<Vector3>& positions) {
  if (std::isnan(amount)) return std::nullopt;
  // Number the region's vertices in first-appearance order; only here are
  // corner ids hashed.
  modeling_detail::NumberedRegion region;
  region.face_start.reserve(faces.size() + 1);
  IdMap<std::uint32_t> local;
  {
    std::size_t corners = 0;
    for (const Face* face : faces) corners += face->vertex_ids.size();
    region.corner_vertex.reserve(corners);
    local.reserve(corners / 2 + 4);
  }
  for (const Face* face : faces) {
    if (face->vertex_ids.size() < 3) return std::nullopt;
    region.face_start.push_back(static_cast<std::uint32_t>(region.corner_vertex.size()));
    for (const Uuid& id : face->vertex_ids) {
      const auto [slot, added] = local.try_emplace(id, static_cast<std::uint32_t>(region.vertex_ids.size()));
      if (added) {
        const auto found = positions.find(id);
        if (found == positions.end()) return std::nullopt;
        region.vertex_ids.push_back(id);
        region.points.push_back(found->second);
      }
      region.corner_vertex.push_back(slot->second);
    }
  }
  region.face_start.push_back(static_cast<std::uint32_t>(region.corner_vertex.size()));

  auto numbered = modeling_detail::inset_numbered_region(faces, region, amount);
  if (!numbered) return std::nullopt;
  RegionInset result;
  result.boundary_loop = std::move(numbered->boundary_loop);
  result.boundary_edges = std::move(numbered->boundary_edges);
  result.moved_vertices.reserve(numbered->moved.size());
  for (std::size_t v = 0; v < numbered->moved.size(); ++v) {
    result.moved_vertices.insert_or_assign(region.vertex_ids[v], numbered->moved[v]);
  }
  result.limit = numbered->limit;
  return result;
}

std::optional<RegionInset> inset_region(std::span<const Face> faces, float amount, const IdMap<Vector3>& positions) {
  std::vector<const Face*> pointers;
  pointers.reserve(faces.size());
  for (const Face& face : faces) pointers.push_back(&face);
  return inset_region(pointers, amount, positions);
}

}  // namespace rulka
