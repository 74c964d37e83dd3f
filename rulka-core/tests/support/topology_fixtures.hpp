#pragma once
// Meshes and scenes for the geometry, topology and scene tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka::test {

// A flat grid of columns x rows unit quads in z = 0, counter-clockwise seen
// from +z. Vertex (i, j) is vertices[j * (columns + 1) + i] at (i, j, 0).
Mesh quad_grid_mesh(int columns, int rows);

// An open tube of `segments` quads around and `rings` quads up: radius 1,
// ring r at y = r, wound outward. Vertex (s, r) is vertices[r * segments + s].
Mesh quad_tube_mesh(int segments, int rings);

// A mesh's edge whose ends are the vertices at the two indices (fails the test
// when there is none).
const Edge& edge_between(const Mesh& mesh, std::size_t vertex_a, std::size_t vertex_b);

// An object with a fixed id, an empty mesh, and the given placement.
SceneObject placed_object(std::uint64_t id, const Transform& transform = {}, Vector3 pivot = {},
                          std::optional<std::uint64_t> parent = std::nullopt);

// A transform with rotations in (-pi, pi), positions in [-5, 5] and scales
// of magnitude in [0.25, 4] (positive unless `allow_negative`).
Transform random_transform(std::mt19937& rng, bool allow_negative = false);
Vector3 random_point(std::mt19937& rng, float extent = 5.0f);

// Components within `tolerance` (scaled by the magnitude above 1).
::testing::AssertionResult near_vector(Vector3 actual, Vector3 expected, float tolerance = 1e-5f);

}  // namespace rulka::test
