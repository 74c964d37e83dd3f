/*
 * Makes and converts vertex lists, with results in input order. What differs is identity: some
 * functions issue new ids, others carry the given ones over or drop them. Only the bevel step
 * writes outside its return value, adding its vertices to the caller's table and list.
 */
#include "rulka/core/modeling/vertex_corner_routines.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

std::vector<Vertex> first_vertices_of_pairs(std::span<const std::pair<Vertex, Vertex>> pairs) {
  std::vector<Vertex> firsts;
  firsts.reserve(pairs.size());
  for (const auto& pair : pairs) firsts.push_back(pair.first);
  return firsts;
}

std::vector<Vertex> second_vertices_of_pairs(std::span<const std::pair<Vertex, Vertex>> pairs) {
  std::vector<Vertex> seconds;
  seconds.reserve(pairs.size());
  for (const auto& pair : pairs) seconds.push_back(pair.second);
  return seconds;
}

// Equal points are not merged: each gets a vertex with its own id.
std::vector<Vertex> vertices_at_positions(std::span<const Vector3> points) {
  std::vector<Vertex> vertices;
  vertices.reserve(points.size());
  for (const Vector3& p : points) vertices.push_back({new_uuid(), p});
  return vertices;
}

// Each vertex is scaled about `anchor` by t, then, for a radius above 1e-4, moved onto the sphere
// around `centre`. For anchor (0,0,0), position (4,0,0) and t 0.5 the point is (2,0,0); centre
// (2,2,0) and radius 1 then pull it to (2,1,0).
std::vector<Vertex> offset_bevel_vertices(std::span<const Vertex> vertices, Vector3 anchor, float t, float radius,
                                          Vector3 centre, IdMap<Vertex>& table, std::vector<Vertex>& list) {
  std::vector<Vertex> made;
  made.reserve(vertices.size());
  for (const Vertex& vertex : vertices) {
    Vector3 h = anchor + (vertex.position - anchor) * t;
    if (radius > 1e-4f) {
      const Vector3 d = h - centre;
      const float squared = dot(d, d);
      // A point practically at the centre has no direction to move along, so it keeps its scaled
      // position.
      if (squared > 1e-8f) {
        const float length = std::sqrt(squared);
        h = length <= 1.1920929e-7f ? centre : centre + d * (radius / length);
      }
    }
    const Vertex fresh{new_uuid(), h};
    // The same id goes into the table, the list and the result, so all three name one vertex.
    table.insert_or_assign(fresh.id, fresh);
    list.push_back(fresh);
    made.push_back(fresh);
  }
  return made;
}

// UVs strictly between a and b for new corners begin to end - 1: three spliced corners give t =
// 0.25, 0.5, 0.75. The range may be a part of the splice, as t depends on the whole count.
std::vector<Vector2> edge_splice_uvs(std::size_t spliced, std::size_t begin, std::size_t end, Vector2 a, Vector2 b) {
  std::vector<Vector2> uvs;
  const float denominator = static_cast<float>(std::min<std::size_t>(spliced + 1, 65535));
  for (std::size_t i = begin; i < end; ++i) {
    const float t = static_cast<float>(std::min<std::size_t>(i + 1, 65535)) / denominator;
    uvs.push_back(a + (b - a) * t);
  }
  return uvs;
}

// Radians from -pi to pi, so neighbouring points across the negative x axis differ by nearly a
// full turn.
std::vector<float> point_angles(std::span<const Vector2> points) {
  std::vector<float> angles;
  angles.reserve(points.size());
  for (const Vector2& p : points) angles.push_back(std::atan2(p.y, p.x));
  return angles;
}

std::vector<Vector3> transform_positions(std::span<const Vertex> vertices, const Transform& transform, Vector3 pivot) {
  std::vector<Vector3> placed;
  placed.reserve(vertices.size());
  for (const Vertex& vertex : vertices) placed.push_back(local_to_parent_point(transform, pivot, vertex.position));
  return placed;
}

// Ids are kept, so faces that refer to these vertices by id still match the moved copies.
std::vector<Vertex> transform_vertices(std::span<const Vertex> vertices, const Transform& transform, Vector3 pivot) {
  std::vector<Vertex> placed;
  placed.reserve(vertices.size());
  for (const Vertex& vertex : vertices) {
    placed.push_back({vertex.id, local_to_parent_point(transform, pivot, vertex.position)});
  }
  return placed;
}

}  // namespace rulka
