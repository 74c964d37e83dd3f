#pragma once
// What a mesh editing algorithm hands back: the new mesh and the ids of the
// elements the command selects afterwards.
#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

struct MeshEditResult {
  Mesh mesh;
  IdSet element_ids;
};

}  // namespace rulka
