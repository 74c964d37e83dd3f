#pragma once
// Meshes shared by the benchmarks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka::bench {

// `around` x `tube` quads, major radius 1 and minor 0.35 about the y axis,
// wound outward, each point turned by `turn` radians about x and then moved
// by `shift`: two of them, one turned and moved, cross along long curves.
inline Mesh tube_torus(std::size_t around, std::size_t tube, float turn, Vector3 shift) {
  std::vector<Vertex> vertices;
  vertices.reserve(around * tube);
  const double c = std::cos(double{turn}), s = std::sin(double{turn});
  for (std::size_t i = 0; i < around; ++i) {
    const double a = 2 * 3.14159265358979 * static_cast<double>(i) / static_cast<double>(around);
    for (std::size_t j = 0; j < tube; ++j) {
      const double b = 2 * 3.14159265358979 * static_cast<double>(j) / static_cast<double>(tube);
      const double l = 1.0 + 0.35 * std::cos(b);
      const double x = l * std::cos(a), y = 0.35 * std::sin(b), z = l * std::sin(a);
      vertices.push_back({new_uuid(),
                          {static_cast<float>(x + shift.x), static_cast<float>(y * c - z * s + shift.y),
                           static_cast<float>(y * s + z * c + shift.z)}});
    }
  }
  std::vector<Face> faces;
  faces.reserve(around * tube);
  const auto at = [&](std::size_t i, std::size_t j) { return vertices[(i % around) * tube + j % tube].id; };
  for (std::size_t i = 0; i < around; ++i) {
    for (std::size_t j = 0; j < tube; ++j) {
      faces.push_back(new_face({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}));
    }
  }
  return rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

// A closed torus of rows x columns quads around the y axis, moved by
// `shift_x` along x; every `crease_every`-th edge creased half way (none for 0).
inline Mesh quad_torus(std::size_t rows, std::size_t columns, float shift_x, std::size_t crease_every) {
  std::vector<Vertex> vertices;
  for (std::size_t r = 0; r < rows; ++r) {
    const float a = static_cast<float>(r) / static_cast<float>(rows) * 6.2831855f;
    for (std::size_t c = 0; c < columns; ++c) {
      const float b = static_cast<float>(c) / static_cast<float>(columns) * 6.2831855f;
      const float l = 1.0f + 0.3f * std::cos(b);
      vertices.push_back({new_uuid(), {l * std::cos(a) + shift_x, 0.3f * std::sin(b), l * std::sin(a)}});
    }
  }
  std::vector<Face> faces;
  const auto at = [&](std::size_t r, std::size_t c) { return vertices[(r % rows) * columns + c % columns].id; };
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      faces.push_back(new_face({at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)}));
    }
  }
  Mesh mesh = rebuild_mesh_edges(std::move(vertices), std::move(faces));
  if (crease_every > 0) {
    for (std::size_t i = 0; i < mesh.edges.size(); i += crease_every) mesh.edges[i].crease = 0.5f;
  }
  return mesh;
}

// The unit cube with each side a k x k grid of quads, wound outward, corner
// vertices shared between sides.
inline Mesh grid_box(std::size_t k) {
  std::vector<Vertex> vertices;
  PositionKeyMap keys;
  std::vector<Face> faces;
  const auto vertex_at = [&](Vector3 p) {
    const auto [it, inserted] = keys.try_emplace(position_key(p), Uuid{});
    if (inserted) {
      it->second = new_uuid();
      vertices.push_back({it->second, p});
    }
    return it->second;
  };
  const Vector3 sides[6][3] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                               {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                               {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const float step = 1.0f / static_cast<float>(k);
  for (const auto& side : sides) {
    const auto at = [&](std::size_t i, std::size_t j) {
      return vertex_at(side[0] + side[1] * (static_cast<float>(i) * step) + side[2] * (static_cast<float>(j) * step));
    };
    for (std::size_t i = 0; i < k; ++i) {
      for (std::size_t j = 0; j < k; ++j) {
        faces.push_back(new_face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}));
      }
    }
  }
  return rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

// A box of side 2 x half around (centre, centre) in x and y, from z = -0.5 to
// 1.5, wound outward: a cutter through the unit grid box.
inline Mesh box_cutter(float half, float centre) {
  std::vector<Vertex> v;
  const float lo = centre - half, hi = centre + half;
  for (const Vector3 p :
       {Vector3{lo, lo, -0.5f}, Vector3{hi, lo, -0.5f}, Vector3{hi, hi, -0.5f}, Vector3{lo, hi, -0.5f},
        Vector3{lo, lo, 1.5f}, Vector3{hi, lo, 1.5f}, Vector3{hi, hi, 1.5f}, Vector3{lo, hi, 1.5f}}) {
    v.push_back({new_uuid(), p});
  }
  const auto f = [&](int a, int b, int c, int d) { return new_face({v[a].id, v[b].id, v[c].id, v[d].id}); };
  std::vector<Face> faces{f(0, 3, 2, 1), f(4, 5, 6, 7), f(4, 7, 3, 0), f(1, 2, 6, 5), f(3, 7, 6, 2), f(4, 0, 1, 5)};
  return rebuild_mesh_edges(std::move(v), std::move(faces));
}

// A square grid of about `faces` unit quads in z = 0, with a gentle bump so
// that regions are not all in one plane unless asked to be.
inline Mesh quad_grid(std::int64_t faces, bool bumpy) {
  ScopedSeededIds ids(11);
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(faces)));
  Mesh mesh;
  mesh.id = new_uuid();
  for (std::size_t y = 0; y <= side; ++y) {
    for (std::size_t x = 0; x <= side; ++x) {
      const float z =
          bumpy ? 0.1f * std::sin(0.3f * static_cast<float>(x)) * std::cos(0.2f * static_cast<float>(y)) : 0;
      mesh.vertices.push_back({new_uuid(), {static_cast<float>(x), static_cast<float>(y), z}});
    }
  }
  const auto at = [&](std::size_t x, std::size_t y) { return mesh.vertices[y * (side + 1) + x].id; };
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      mesh.faces.push_back(new_face({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}));
    }
  }
  sync_mesh_edges(mesh);
  return mesh;
}

// A closed torus of about `quads` quads, about twice as many around as
// across, with ids from seed 8 and every seventh edge creased half way.
inline Mesh quad_torus_of_about(std::int64_t quads) {
  ScopedSeededIds ids(8);
  const auto rows = static_cast<std::size_t>(std::sqrt(static_cast<double>(quads) / 2.0));
  return quad_torus(rows, static_cast<std::size_t>(quads) / rows, 0.0f, 7);
}

}  // namespace rulka::bench
