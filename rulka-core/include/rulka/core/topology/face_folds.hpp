#pragma once
// Per-face steps that algorithms fold over a face list.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// A face side used by one face only, in that face's direction, with the
// face's material.
struct OpenSide {
  Uuid first;
  Uuid second;
  std::optional<Uuid> material_id;
  friend constexpr bool operator==(const OpenSide&, const OpenSide&) = default;
};

// The side from corner `index` (whose id is `corner_id`) to the next corner
// when the edge-use map counts its key exactly once; nothing otherwise, and
// for an index that is not a corner of the face.
std::optional<OpenSide> ordered_edge_key_lookup(const Face& face, const EdgeKeyMap<std::uint64_t>& edge_uses,
                                                std::size_t index, const Uuid& corner_id);

// Inserts the position k of every face whose corners all have positions and
// a polygon normal.
void faces_with_normals(std::span<const Face> faces, const IdMap<Vector3>& positions, std::set<std::size_t>& indices);

}  // namespace rulka
