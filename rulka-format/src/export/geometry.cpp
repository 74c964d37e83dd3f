#include "rulka/format/export/geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "export/edge_groups.hpp"
#include "export/large_buffer.hpp"
#include "export/wide_vector.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"

namespace rulka::format {
namespace {

using detail::WideVector;

void reverse_triangle(ExportTriangle& t) { std::swap(t[1], t[2]); }

bool runs_directed_edge(const ExportTriangle& t, std::uint64_t a, std::uint64_t b) {
  return (t[0] == a && t[1] == b) || (t[1] == a && t[2] == b) || (t[2] == a && t[0] == b);
}

enum class Facing : std::uint8_t { outward, inward, unknown };

// Which way a piece faces, by the parity of the surfaces a ray crosses: from
// a point inside a large triangle of the piece, an outward normal sees an
// even number of crossings ahead and an odd number behind (an inward one the
// reverse). Nested shells and cavities answer for themselves, and nothing
// depends on where the origin lies. The rays test every triangle, so a
// budget of tests bounds the cost on meshes of many such pieces.
class RayParity {
 public:
  RayParity(std::span<const ExportTriangle> triangles, std::span<const Vector3> positions)
      : triangles_(triangles), positions_(positions) {}

  Facing facing(std::span<const std::uint32_t> piece) {
    // The three largest triangles vote, each with a ray to either side.
    std::array<std::uint32_t, 3> samples{};
    std::array<double, 3> areas{};
    for (const std::uint32_t t : piece) {
      double area = length_of(cross_of(t));
      if (!(area > areas[2])) continue;
      std::size_t k = 2;
      for (; k > 0 && area > areas[k - 1]; --k) {
        areas[k] = areas[k - 1];
        samples[k] = samples[k - 1];
      }
      areas[k] = area;
      samples[k] = t;
    }
    int outward = 0, inward = 0;
    for (std::size_t k = 0; k < 3 && areas[k] > 0; ++k) {
      if (tests_ + 2 * triangles_.size() > kTestBudget) break;
      const WideVector normal = cross_of(samples[k]) * (1.0 / areas[k]);
      // An interior point away from the edges, where neighbours meet.
      const ExportTriangle& s = triangles_[samples[k]];
      const WideVector at = point(s[0]) * 0.2113 + point(s[1]) * 0.3371 + point(s[2]) * 0.4516;
      const bool ahead = crossings(at, normal, samples[k]) % 2 == 1;
      const bool behind = crossings(at, normal * -1.0, samples[k]) % 2 == 1;
      if (!ahead && behind) ++outward;
      if (ahead && !behind) ++inward;
    }
    if (outward > inward) return Facing::outward;
    if (inward > outward) return Facing::inward;
    return Facing::unknown;
  }

 private:
  static constexpr std::size_t kTestBudget = std::size_t{1} << 26;

  WideVector point(std::uint64_t index) const { return detail::widen(positions_[index]); }
  WideVector cross_of(std::uint32_t t) const {
    const ExportTriangle& tri = triangles_[t];
    return detail::wide_triangle_cross(positions_[tri[0]], positions_[tri[1]], positions_[tri[2]]);
  }

  // Crossings of the ray beyond a hair's breadth of its start; triangles
  // edge-on to the ray cross nothing.
  std::size_t crossings(WideVector from, WideVector direction, std::uint32_t skip) {
    tests_ += triangles_.size();
    const double near = 1e-9 * scale();
    std::size_t count = 0;
    for (std::size_t t = 0; t < triangles_.size(); ++t) {
      if (t == skip) continue;
      const ExportTriangle& tri = triangles_[t];
      const WideVector a = point(tri[0]);
      const WideVector e1 = point(tri[1]) - a, e2 = point(tri[2]) - a;
      const WideVector p = cross(direction, e2);
      const double det = dot(e1, p);
      if (!(std::fabs(det) > 1e-12 * length_of(e1) * length_of(e2))) continue;
      const double inverse = 1.0 / det;
      const WideVector s = from - a;
      const double u = dot(s, p) * inverse;
      if (u < 0 || u > 1) continue;
      const WideVector q = cross(s, e1);
      const double v = dot(direction, q) * inverse;
      if (v < 0 || u + v > 1) continue;
      if (dot(e2, q) * inverse > near) ++count;
    }
    return count;
  }

  double scale() {
    if (scale_ < 0) {
      WideVector low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
      for (const Vector3 p : positions_) {
        low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
        high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
      }
      scale_ = positions_.empty() ? 0.0 : length_of(high - low);
      if (!std::isfinite(scale_)) scale_ = 0;
    }
    return scale_;
  }

  std::span<const ExportTriangle> triangles_;
  std::span<const Vector3> positions_;
  std::size_t tests_ = 0;
  double scale_ = -1;
};

}  // namespace

void orient_export_triangles(std::vector<ExportTriangle>& triangles, std::span<const Vector3> positions,
                             std::size_t stored_count) {
  if (triangles.empty()) return;
  detail::orient_grouped_triangles(triangles, positions, detail::group_triangle_edges(triangles, positions.size()),
                                   stored_count);
}

void detail::orient_grouped_triangles(std::vector<ExportTriangle>& triangles, std::span<const Vector3> positions,
                                      const EdgeGroups& groups, std::size_t stored_count) {
  const std::size_t count = triangles.size();
  if (count == 0) return;
  std::vector<std::uint8_t> visited, reversed;
  detail::assign_large(visited, count, 0);
  // Reversed on discovery; a popped triangle's winding is final for the walk.
  detail::assign_large(reversed, count, 0);
  std::vector<std::uint32_t> stack, piece;
  detail::reserve_large(piece, count);
  std::optional<RayParity> parity;
  for (std::size_t seed = 0; seed < count; ++seed) {
    if (visited[seed]) continue;
    visited[seed] = 1;
    stack.push_back(static_cast<std::uint32_t>(seed));
    piece.clear();
    while (!stack.empty()) {
      const std::uint32_t t = stack.back();
      stack.pop_back();
      piece.push_back(t);
      const ExportTriangle current = triangles[t];
      // The current directed edges (i0,i1), (i1,i2), (i2,i0) are the slots
      // 0, 1, 2 as built, or 2, 1, 0 (each run backwards) once reversed.
      const std::uint64_t ends[4] = {current[0], current[1], current[2], current[0]};
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t slot = 3 * std::size_t{t} + (reversed[t] ? 2 - k : k);
        const std::uint32_t group = groups.group_of_slot[slot];
        if (groups.use_count[group] != 2) continue;
        const std::uint32_t first = groups.first_slot[group] / 3;
        const std::uint32_t neighbour = first != t ? first : groups.second_slot[group] / 3;
        if (visited[neighbour]) continue;
        if (runs_directed_edge(triangles[neighbour], ends[k], ends[k + 1])) {
          reverse_triangle(triangles[neighbour]);
          reversed[neighbour] = 1;
        }
        visited[neighbour] = 1;
        stack.push_back(neighbour);
      }
    }
    // The piece is consistent now, one way or the other. Where its stored
    // triangles were consistent already, they keep their winding; where they
    // disagreed, the rays decide, and failing them (an open sheet) the larger
    // area. Only a piece of closing triangles alone has no stored winding.
    bool any_kept = false, any_turned = false;
    for (const std::uint32_t t : piece) {
      if (t >= stored_count) continue;
      (reversed[t] ? any_turned : any_kept) = true;
    }
    bool turn = any_turned && !any_kept;
    if (any_turned == any_kept) {
      if (!parity) parity.emplace(triangles, positions);
      const Facing facing = parity->facing(piece);
      if (facing != Facing::unknown) {
        turn = facing == Facing::inward;
      } else if (any_kept) {
        double kept = 0, turned = 0;
        for (const std::uint32_t t : piece) {
          if (t >= stored_count) continue;
          const ExportTriangle& tri = triangles[t];
          (reversed[t] ? turned : kept) +=
              length_of(detail::wide_triangle_cross(positions[tri[0]], positions[tri[1]], positions[tri[2]]));
        }
        turn = turned > kept;
      }
    }
    if (turn) {
      for (const std::uint32_t t : piece) reverse_triangle(triangles[t]);
    }
  }

  // A closed mesh (every edge shared by exactly two triangles) has a volume
  // wherever the origin lies: one wound inward throughout is turned over.
  const bool closed =
      std::all_of(groups.use_count.begin(), groups.use_count.end(), [](std::uint32_t uses) { return uses == 2; });
  if (!closed) return;
  // A flat closed surface (a sheet and the fan that closes it) has no
  // volume, and the float rounding of its corners (a few 1e-8 of their
  // coordinates off the plane) would decide the sign: it must be negative
  // beyond what that rounding can give, its surface times 1e-5 of its size.
  const WideVector reference = detail::widen(positions[triangles.front()[0]]);
  double volume = 0, surface = 0, size = 0;
  for (const ExportTriangle& t : triangles) {
    const WideVector a = detail::widen(positions[t[0]]) - reference;
    const WideVector b = detail::widen(positions[t[1]]) - reference;
    const WideVector c = detail::widen(positions[t[2]]) - reference;
    volume += dot(a, cross(b, c));
    surface += length_of(cross(b - a, c - a));
    for (const std::uint64_t v : t) {
      const Vector3 p = positions[v];
      size = std::max({size, std::fabs(double{p.x}), std::fabs(double{p.y}), std::fabs(double{p.z})});
    }
  }
  if (volume < -1e-5 * surface * size) {
    for (ExportTriangle& t : triangles) reverse_triangle(t);
  }
}

std::vector<Vector2> planar_face_uvs(std::span<const Vector3> points) {
  const std::size_t n = points.size();
  if (n < 3) return {};
  Vector3 newell{};
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 a = points[i];
    const Vector3 b = points[(i + 1) % n];
    newell.x += (a.y - b.y) * (a.z + b.z);
    newell.y += (a.z - b.z) * (a.x + b.x);
    newell.z += (a.x - b.x) * (a.y + b.y);
  }
  const float newell_length = std::sqrt(dot(newell, newell));
  const Vector3 normal = newell_length <= 1e-4f ? Vector3{0, 1, 0} : newell / newell_length;
  Vector3 tangent = world_axis_most_in_plane(normal);
  tangent = tangent / std::max(std::sqrt(dot(tangent, tangent)), 1e-4f);
  Vector3 bitangent = cross(tangent, normal);
  bitangent = bitangent / std::max(std::sqrt(dot(bitangent, bitangent)), 1e-4f);

  std::vector<Vector2> raw(n);
  float min_s = INFINITY, max_s = -INFINITY, min_r = INFINITY, max_r = -INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    const float s = dot(points[i], bitangent);
    const float r = dot(points[i], tangent);
    raw[i] = {s, r};
    // fmin/fmax skip a NaN operand.
    min_s = std::fmin(min_s, s);
    max_s = std::fmax(max_s, s);
    min_r = std::fmin(min_r, r);
    max_r = std::fmax(max_r, r);
  }
  const float extent_s = std::max(max_s - min_s, 1e-4f);
  const float extent_r = std::max(max_r - min_r, 1e-4f);
  for (Vector2& p : raw) p = {(p.x - min_s) / extent_s, (p.y - min_r) / extent_r};
  return raw;
}

bool polygon_contains_point(std::span<const Vector2> polygon, Vector2 point) {
  if (polygon.empty()) return false;
  bool inside = false;
  Vector2 previous = polygon.back();
  for (const Vector2 current : polygon) {
    if ((point.y < current.y) != (point.y < previous.y) && std::fabs(previous.y - current.y) > 1e-6f &&
        point.x < current.x + (point.y - current.y) * (previous.x - current.x) / (previous.y - current.y)) {
      inside = !inside;
    }
    previous = current;
  }
  return inside;
}

}  // namespace rulka::format
