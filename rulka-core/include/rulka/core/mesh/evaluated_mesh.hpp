#pragma once
// The mesh that is drawn and exported: hidden faces taken out, then the
// subdivision preview applied.
#include <cstdint>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// With any hidden id: a fresh mesh id, every vertex, the visible faces and
// edges regenerated from scratch (fresh ids, crease 0); otherwise a copy.
// Then min(level, 3) subdivision steps. The input is not changed.
Mesh evaluate_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces);

}  // namespace rulka
