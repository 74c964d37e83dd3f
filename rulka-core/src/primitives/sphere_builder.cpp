/*
 * Builds a sphere or capsule from a cube whose six faces are n x n grids pushed out onto the unit
 * sphere. Grid points are kept as integer lattice coordinates, so points shared by cube faces
 * match exactly and get one vertex. Edges are derived at the end, and the winding follows from the
 * face table.
 */
#include "rulka/core/primitives/sphere_builder.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka {

namespace {

using Lattice = std::array<int, 3>;

// Outward normal N, column direction A and row direction B of each cube
// face, in build order; A x B = N, so the grid cells wind counter-clockwise
// seen from outside.
struct CubeFace {
  Lattice n, a, b;
};
constexpr std::array<CubeFace, 6> kCubeFaces{{
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
}};

// The capsule is the sphere at half size with its halves moved up and down by 0.5, so it spans y =
// -1 to 1. Points at y = 0 go with the upper half, and the quads across the split stretch into the
// straight wall.
Vector3 sphere_point(const Lattice& l, bool capsule) {
  const Vector3 p{static_cast<float>(l[0]), static_cast<float>(l[1]), static_cast<float>(l[2])};
  const Vector3 s = p / fused_length(p);  // never zero: one coordinate is +-n
  if (!capsule) return s;
  return {0.5f * s.x, s.y >= 0 ? 0.5f * s.y + 0.5f : 0.5f * s.y - 0.5f, 0.5f * s.z};
}

}  // namespace

std::expected<Mesh, MeshBuildError> build_sphere_mesh(std::uint32_t segments, bool capsule) {
  if (segments > kMaxSegmentCount) return std::unexpected(MeshBuildError::too_many_segments);
  // A third of the segments, rounded to nearest: 8 gives 3, 32 gives 11.
  const int n = static_cast<int>((std::max<std::uint32_t>(segments, 8) + 1) / 3);
  const int side = 2 * n + 1;
  // Coordinates run from -n to n, so shifted by n they are digits in base side, and each lattice
  // point has its own key.
  const auto key = [&](const Lattice& l) { return ((l[0] + n) * side + (l[1] + n)) * side + (l[2] + n); };

  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  vertices.reserve(static_cast<std::size_t>(6 * n * n + 2));
  faces.reserve(static_cast<std::size_t>(6 * n * n));
  std::unordered_map<int, Uuid> lattice;  // looked up only, never walked
  std::vector<Uuid> grid(static_cast<std::size_t>((n + 1) * (n + 1)));
  for (const CubeFace& face : kCubeFaces) {
    for (int r = 0; r <= n; ++r) {
      for (int c = 0; c <= n; ++c) {
        Lattice l{};
        // Steps of 2 keep the coordinates whole for odd n too: n = 3 gives -3, -1, 1, 3.
        for (int k = 0; k < 3; ++k) l[k] = n * face.n[k] + (2 * r - n) * face.b[k] + (2 * c - n) * face.a[k];
        const auto [it, inserted] = lattice.try_emplace(key(l));
        if (inserted) {
          it->second = new_uuid();
          vertices.push_back({it->second, sphere_point(l, capsule)});
        }
        grid[static_cast<std::size_t>(r * (n + 1) + c)] = it->second;
      }
    }
    const auto at = [&](int r, int c) { return grid[static_cast<std::size_t>(r * (n + 1) + c)]; };
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) faces.push_back(new_face({at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)}));
    }
  }
  return rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

}  // namespace rulka
