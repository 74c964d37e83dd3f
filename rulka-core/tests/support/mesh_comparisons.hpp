#pragma once
// Mesh comparisons and id checks for tests of algorithms that hand out fresh
// ids: shapes are compared element by element through list positions.
#include <gtest/gtest.h>

#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// Same vertex positions (bit for bit) in the same order; the same faces in
// order, their corners compared by vertex list position, with equal uvs,
// materials and paint grids; the same edges in order, compared the same way,
// with equal creases. Ids themselves are not compared.
::testing::AssertionResult same_shape(const Mesh& a, const Mesh& b);

// The mesh id and every vertex, edge and face id are distinct.
::testing::AssertionResult has_unique_ids(const Mesh& mesh);

}  // namespace rulka::test
