#pragma once
// A slow, literal Catmull-Clark step over id-keyed maps, written rule by rule
// from the record semantics, as an oracle for the index-based evaluation.
#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// One step: vertex ids kept in order, then one new vertex per distinct edge
// (order of first appearance) and per usable face; quads per corner; creases
// carried to both halves. A mesh without usable faces comes back unchanged.
Mesh reference_subdivision_step(const Mesh& mesh);

}  // namespace rulka::test
