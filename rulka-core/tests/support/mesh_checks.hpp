#pragma once
// One check of a mesh editing result for every algorithm test: every face is
// sound, the edge list is derived from the faces, windings agree, and for a
// closed result the surface is closed with the expected Euler characteristic
// and a positive volume.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

struct MeshShape {
  bool closed = true;
  // V - E + F over the vertices that faces use (2 for a sphere-like surface).
  std::optional<long> euler = 2;
  // Zero-volume closed surfaces (a double-sided sheet) still close.
  bool positive_volume = true;
};

// V - E + F, counting only vertices some face uses.
long euler_characteristic(const Mesh& mesh);

// The number of face sides used by exactly one face.
std::size_t open_side_count(const Mesh& mesh);

::testing::AssertionResult is_sound_mesh(const Mesh& mesh, MeshShape shape = {});

}  // namespace rulka::test
