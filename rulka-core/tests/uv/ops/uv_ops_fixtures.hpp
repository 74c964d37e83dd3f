#pragma once
// Meshes with numbered ids and the independent packing check of the UV
// operation tests.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka::test {

// Vertex k gets id_of(k + 1), face k gets id_of(1001 + k), so ids sort as
// the indices do. Faces carry no uvs; edges are regenerated.
Mesh numbered_mesh(const std::vector<Vector3>& positions, const std::vector<std::vector<int>>& faces);

// `count` separate unit squares side by side along x, each with its own
// four vertices.
Mesh separate_quads(int count);

// A map whose entries come from `coordinates` (one list per face, mesh order).
UvMap map_with(const Mesh& mesh, const std::vector<std::vector<Vector2>>& coordinates);

std::set<Uuid> face_id_set(const Mesh& mesh, const std::vector<int>& indices);

// Checked without the packer's code: every island's finite corners lie in
// [margin, 1 - margin] (with float slack), and the margin-grown boxes of two
// islands never overlap.
::testing::AssertionResult islands_packed_apart(const UvMap& map, const std::vector<std::set<Uuid>>& islands,
                                                float margin);

}  // namespace rulka::test
