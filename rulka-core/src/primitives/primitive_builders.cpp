/*
 * Builds box, cylinder and torus meshes centred on the origin, with fresh vertex ids on each call.
 * The box comes from fixed tables that spell out its edges and its outward winding. The cylinder
 * and torus make their vertices first, refer to them by id in their faces, and hand both lists to
 * a shared last step that derives the edges and repairs the winding. Segment counts that are too
 * low are raised, not refused.
 */
#include "rulka/core/primitives/primitive_builders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/grid_perimeter.hpp"
#include "rulka/core/mesh/winding.hpp"

namespace rulka {

namespace {

// The nearest float to 2 pi; step k of n turns (k / n) of it, divided first.

float step_angle(std::size_t k, std::size_t n) { return static_cast<float>(k) / static_cast<float>(n) * kTwoPi; }

Vertex fresh_vertex(Vector3 position) { return {new_uuid(), position}; }

// Quad with the square corner coordinates, whatever constructor the layout
// names, and no other defaults.
Face square_quad(std::array<Uuid, 4> corners) { return new_face(std::vector<Uuid>(corners.begin(), corners.end())); }

// Cylinder and torus are emitted wound inward; the repair turns them out.
Mesh finish(std::vector<Vertex> vertices, std::vector<Face> faces) {
  Mesh mesh = rebuild_mesh_edges(std::move(vertices), std::move(faces));
  orient_face_winding(mesh);
  return mesh;
}

// Joins two rings of n vertices with side quads and closes each end with one n-sided polygon. n =
// 6 gives 12 vertices and 8 faces.
Mesh ring_cylinder(std::size_t n) {
  std::vector<Vertex> vertices;
  vertices.reserve(2 * n);
  std::vector<Uuid> bottom(n), top(n);
  for (std::size_t j = 0; j < n; ++j) {
    const float a = step_angle(j, n);
    const float c = std::cos(a), s = std::sin(a);
    vertices.push_back(fresh_vertex({c, -1, s}));
    bottom[j] = vertices.back().id;
    vertices.push_back(fresh_vertex({c, 1, s}));
    top[j] = vertices.back().id;
  }
  std::vector<Face> faces;
  faces.reserve(n + 2);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t next = (i + 1) % n;
    faces.push_back(square_quad({bottom[i], bottom[next], top[next], top[i]}));
  }
  // Reversed against the top so that the caps face opposite ways, in line with the inward side
  // quads.
  faces.push_back(new_face_polygon_uvs(std::vector<Uuid>(bottom.rbegin(), bottom.rend())));
  faces.push_back(new_face_polygon_uvs(top));
  return finish(std::move(vertices), std::move(faces));
}

// Makes the caps of quads instead of one polygon: an f x f grid is bent into a disc at each end,
// and the two rims are joined by side quads. n = 16 gives f = 4, so 50 vertices, 32 cap quads and
// 16 sides.
Mesh grid_cylinder(std::size_t n) {
  // The rim has 4 f sides, which equals n from 8 up. n = 4 is raised to f = 2 and so gets 8 sides.
  const std::size_t f = std::max<std::size_t>(n / 4, 2);
  const float ff = static_cast<float>(f);
  std::vector<Vertex> vertices;
  vertices.reserve(2 * (f + 1) * (f + 1));
  std::vector<std::vector<Uuid>> bottom(f + 1, std::vector<Uuid>(f + 1));
  std::vector<std::vector<Uuid>> top(f + 1, std::vector<Uuid>(f + 1));
  for (std::size_t r = 0; r <= f; ++r) {
    for (std::size_t c = 0; c <= f; ++c) {
      const float u = std::fma(static_cast<float>(c) / ff, 2.0f, -1.0f);
      const float v = std::fma(static_cast<float>(r) / ff, 2.0f, -1.0f);
      // Each square ring of "radius" m goes onto the circle of radius m.
      const float m = std::max(std::fabs(u), std::fabs(v));
      float x = 0, z = 0;
      // The centre of an even grid has m = 0, where the division would be 0 / 0, so it stays on
      // the axis. The corner u = v = 1 has length 1.414 and lands at (0.707, 0.707), on the unit
      // circle.
      if (m > 1e-6f) {
        const float length = std::sqrt(u * u + v * v);
        x = m * u / length;
        z = m * v / length;
      }
      vertices.push_back(fresh_vertex({x, -1, z}));
      bottom[r][c] = vertices.back().id;
      vertices.push_back(fresh_vertex({x, 1, z}));
      top[r][c] = vertices.back().id;
    }
  }
  std::vector<Face> faces;
  faces.reserve(2 * f * f + 4 * f);
  for (std::size_t r = 0; r < f; ++r) {
    for (std::size_t c = 0; c < f; ++c) {
      faces.push_back(square_quad({bottom[r][c], bottom[r + 1][c], bottom[r + 1][c + 1], bottom[r][c + 1]}));
      faces.push_back(square_quad({top[r][c], top[r][c + 1], top[r + 1][c + 1], top[r + 1][c]}));
    }
  }
  // Both rims are walked the same way over grids of one shape, so p[i] lies straight below q[i].
  const auto p = grid_perimeter_ids(bottom);
  const auto q = grid_perimeter_ids(top);
  const std::size_t sides = p.size();
  for (std::size_t i = 0; i < sides; ++i) {
    const std::size_t next = (i + 1) % sides;
    faces.push_back(square_quad({p[next], p[i], q[i], q[next]}));
  }
  return finish(std::move(vertices), std::move(faces));
}

}  // namespace

// The size is the full side length: 2 gives corners at -1 and 1.
Mesh build_box_mesh(float size) {
  const float h = size * 0.5f;
  static constexpr std::array<std::array<int, 3>, 8> kSigns{
      {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}};
  // Indices into kSigns: four edges at z = -h, four at z = +h, then the four between them. They
  // are written out, not derived from kFaces, so the two tables have to be changed together.
  static constexpr std::array<std::pair<int, int>, 12> kEdges{
      {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};
  // Each row runs counter-clockwise seen from outside, as no winding repair follows for the box.
  static constexpr std::array<std::array<int, 4>, 6> kFaces{
      {{0, 3, 2, 1}, {4, 5, 6, 7}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}}};

  Mesh mesh;
  mesh.id = new_uuid();
  for (const auto& s : kSigns) {
    mesh.vertices.push_back(
        fresh_vertex({static_cast<float>(s[0]) * h, static_cast<float>(s[1]) * h, static_cast<float>(s[2]) * h}));
  }
  for (const auto& [a, b] : kEdges) {
    mesh.edges.push_back(Edge{new_uuid(), {mesh.vertices[a].id, mesh.vertices[b].id}, 0.0f});
  }
  for (const auto& corners : kFaces) {
    mesh.faces.push_back(square_quad({mesh.vertices[corners[0]].id, mesh.vertices[corners[1]].id,
                                      mesh.vertices[corners[2]].id, mesh.vertices[corners[3]].id}));
  }
  return mesh;
}

Mesh default_box_mesh() { return build_box_mesh(2.0f); }

// Fewer than 3 segments count as 3. Multiples of 4 can take quad caps, because the rim of a square
// grid has 4 f sides; 10 segments get polygon caps.
Mesh build_cylinder_mesh(std::uint16_t segments) {
  const std::size_t n = std::max<std::size_t>(segments, 3);
  return n % 4 == 0 ? grid_cylinder(n) : ring_cylinder(n);
}

// The outer radius stays 1 for any tube, since ring + t = 1. At the upper clamp, t = 0.48, the
// hole still has radius 1 - 2 * 0.48 = 0.04, so the tube keeps clear of the axis. 32 segments give
// 32 x 16 = 512 vertices and as many quads.
Mesh build_torus_mesh(std::uint16_t segments, float tube_radius) {
  const std::size_t around = std::max<std::size_t>(segments, 8);
  const std::size_t tube = std::max<std::size_t>(segments / 2, 8);
  const float t = std::clamp(tube_radius, 0.08f, 0.48f);
  const float ring = 1.0f - t;
  std::vector<Vertex> vertices;
  vertices.reserve(around * tube);
  for (std::size_t i = 0; i < around; ++i) {
    const float a = step_angle(i, around);
    for (std::size_t j = 0; j < tube; ++j) {
      const float b = step_angle(j, tube);
      const float l = std::cos(b) * t + ring;
      vertices.push_back(fresh_vertex({l * std::cos(a), t * std::sin(b), l * std::sin(a)}));
    }
  }
  // Relies on the vertices having been pushed one tube circle after another, and has to be used
  // before the list is moved into finish.
  const auto at = [&](std::size_t i, std::size_t j) { return vertices[i * tube + j].id; };
  std::vector<Face> faces;
  faces.reserve(around * tube);
  for (std::size_t i = 0; i < around; ++i) {
    const std::size_t i2 = (i + 1) % around;
    for (std::size_t j = 0; j < tube; ++j) {
      const std::size_t j2 = (j + 1) % tube;
      faces.push_back(square_quad({at(i, j), at(i2, j), at(i2, j2), at(i, j2)}));
    }
  }
  return finish(std::move(vertices), std::move(faces));
}

}  // namespace rulka
