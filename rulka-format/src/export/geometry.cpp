#include "rulka/format/export/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "export/edge_groups.hpp"
#include "export/large_buffer.hpp"

namespace rulka::format {
namespace {

void reverse_triangle(ExportTriangle& t) { std::swap(t[1], t[2]); }

bool runs_directed_edge(const ExportTriangle& t, std::uint64_t a, std::uint64_t b) {
  return (t[0] == a && t[1] == b) || (t[1] == a && t[2] == b) || (t[2] == a && t[0] == b);
}

}  // namespace

void orient_export_triangles(std::vector<ExportTriangle>& triangles, std::span<const Vector3> positions) {
  if (triangles.empty()) return;
  detail::orient_grouped_triangles(triangles, positions, detail::group_triangle_edges(triangles, positions.size()));
}

void detail::orient_grouped_triangles(std::vector<ExportTriangle>& triangles, std::span<const Vector3> positions,
                                      const EdgeGroups& groups) {
  const std::size_t count = triangles.size();
  std::vector<std::uint8_t> visited, reversed;
  detail::assign_large(visited, count, 0);
  // Reversed on discovery; a popped triangle's winding is final for the walk.
  detail::assign_large(reversed, count, 0);
  std::vector<std::uint32_t> stack, piece;
  detail::reserve_large(piece, count);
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
    float volume = -0.0f;
    for (const std::uint32_t t : piece) {
      const ExportTriangle& tri = triangles[t];
      volume += dot(positions[tri[0]], cross(positions[tri[1]], positions[tri[2]])) / 6.0f;
    }
    if (volume < 0.0f) {
      for (const std::uint32_t t : piece) reverse_triangle(triangles[t]);
    }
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
  Vector3 tangent{};
  float longest = -1.0f;
  for (const Vector3 axis : {Vector3{0, 1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, 1}}) {
    const Vector3 t = axis - normal * dot(normal, axis);
    const float squared = dot(t, t);
    if (squared > longest) {
      longest = squared;
      tangent = t;
    }
  }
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
