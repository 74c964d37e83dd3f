#pragma once
// Which of a mesh's faces a set of ids names, as one flag per face.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::detail {

// Per listed face, 1 when its id is in the set, else 0.
std::vector<std::uint8_t> faces_in_set_flags(std::span<const Face> faces, const IdSet& ids);

}  // namespace rulka::detail
