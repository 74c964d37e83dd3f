#pragma once
// Checks of extruded solids shared by the SVG tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka::format::testing {

// Six times the enclosed volume: positive when every face winds
// counter-clockwise seen from outside.
inline double six_volume(const Mesh& mesh) {
  IdMap<Vector3> positions;
  for (const Vertex& v : mesh.vertices) positions[v.id] = v.position;
  double sum = 0;
  for (const Face& face : mesh.faces) {
    const Vector3 a = positions.at(face.vertex_ids[0]);
    for (std::size_t k = 1; k + 1 < face.vertex_ids.size(); ++k) {
      const Vector3 b = positions.at(face.vertex_ids[k]), c = positions.at(face.vertex_ids[k + 1]);
      sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) +
             double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
             double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
  }
  return sum;
}

// Closed and consistently wound: every side shared by exactly two faces,
// walked once each way; the edge list is exactly the set of sides; every
// coordinate finite; positive volume.
inline ::testing::AssertionResult is_closed_solid(const Mesh& mesh) {
  IdSet vertex_ids;
  for (const Vertex& v : mesh.vertices) {
    if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) {
      return ::testing::AssertionFailure() << "a coordinate is not finite";
    }
    vertex_ids.insert(v.id);
  }
  EdgeKeyMap<int> directed;  // +1 per side walked first-to-second, -1 the other way
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() < 3) return ::testing::AssertionFailure() << "a face has fewer than 3 corners";
    for (std::size_t k = 0; k < face.vertex_ids.size(); ++k) {
      const Uuid& a = face.vertex_ids[k];
      const Uuid& b = face.vertex_ids[(k + 1) % face.vertex_ids.size()];
      if (!vertex_ids.contains(a)) return ::testing::AssertionFailure() << "a corner names no vertex";
      directed[make_edge_key(a, b)] += a < b ? 1 : -1;
    }
  }
  for (const auto& [key, count] : count_edge_face_uses(mesh.faces)) {
    if (count != 2) return ::testing::AssertionFailure() << "a side is used " << count << " times";
    if (directed.at(key) != 0) return ::testing::AssertionFailure() << "two faces walk a side the same way";
  }
  if (mesh.edges.size() != directed.size()) {
    return ::testing::AssertionFailure() << mesh.edges.size() << " edges for " << directed.size() << " sides";
  }
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() != 2 || !directed.contains(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]))) {
      return ::testing::AssertionFailure() << "an edge is no face side";
    }
  }
  if (!(six_volume(mesh) > 0)) return ::testing::AssertionFailure() << "volume " << six_volume(mesh) / 6;
  return ::testing::AssertionSuccess();
}

// Whether every cap face (one whose corners all lie at the solid's largest
// or smallest z) is covered once by the fan from its first corner, as the
// viewport draws it: each fan triangle turns the face's way with area.
inline bool caps_fan_from_first_corner(const Mesh& mesh) {
  IdMap<Vector3> positions;
  float top = -INFINITY, bottom = INFINITY;
  for (const Vertex& v : mesh.vertices) {
    positions[v.id] = v.position;
    top = std::max(top, v.position.z);
    bottom = std::min(bottom, v.position.z);
  }
  for (const Face& face : mesh.faces) {
    std::vector<Vector3> p;
    for (const Uuid& id : face.vertex_ids) p.push_back(positions.at(id));
    const float z = p.front().z;
    if ((z != top && z != bottom) || !std::ranges::all_of(p, [&](const Vector3& q) { return q.z == z; })) continue;
    const double side = z == top ? 1.0 : -1.0;  // the top cap turns counter-clockwise seen from +z
    for (std::size_t k = 1; k + 1 < p.size(); ++k) {
      const double twice = (double(p[k].x) - p[0].x) * (double(p[k + 1].y) - p[0].y) -
                           (double(p[k].y) - p[0].y) * (double(p[k + 1].x) - p[0].x);
      if (!(side * twice > 0)) return false;
    }
  }
  return true;
}

// The area of the upper cap: the faces whose corners all lie at the solid's
// largest z, each counted with its sign in the x-y plane.
inline double upper_cap_area(const Mesh& mesh) {
  IdMap<Vector3> positions;
  float top = -INFINITY;
  for (const Vertex& v : mesh.vertices) {
    positions[v.id] = v.position;
    top = std::max(top, v.position.z);
  }
  double sum = 0;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    bool on_top = n >= 3;
    double twice = 0;
    for (std::size_t i = 0; i < n && on_top; ++i) {
      const Vector3 a = positions.at(face.vertex_ids[i]), b = positions.at(face.vertex_ids[(i + 1) % n]);
      on_top = a.z == top;
      twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (on_top) sum += twice / 2;
  }
  return sum;
}

// Connected pieces, by shared vertices.
inline std::size_t component_count(const Mesh& mesh) {
  IdMap<std::size_t> index;
  for (const Vertex& v : mesh.vertices) index.emplace(v.id, index.size());
  std::vector<std::size_t> parent(index.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const Face& face : mesh.faces) {
    for (const Uuid& id : face.vertex_ids) parent[root(index.at(id))] = root(index.at(face.vertex_ids[0]));
  }
  std::size_t roots = 0;
  for (std::size_t i = 0; i < parent.size(); ++i) roots += root(i) == i ? 1 : 0;
  return roots;
}

}  // namespace rulka::format::testing
