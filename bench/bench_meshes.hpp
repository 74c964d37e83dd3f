#pragma once
// Meshes shared by the benchmarks.
#include <cmath>
#include <cstddef>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka::bench {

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

}  // namespace rulka::bench
