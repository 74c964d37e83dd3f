#pragma once
// Small list and lookup steps of the plane-projection, inset, knife, bevel
// and axis-constraint routines. None changes its inputs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Entry i is points[indices[i]]; every index must lie within the list.
std::vector<Vector2> gather_coords_by_index(std::span<const std::size_t> indices, std::span<const Vector2> points);

// id -> point, pairing the lists up to the shorter; a repeated id keeps its
// last point.
IdMap<Vector2> zip_ids_with_coords(std::span<const Uuid> ids, std::span<const Vector2> points);

// For each mask m in [first, end), the axes whose list position k has bit k
// of m set, in list order. With first 1 and end 2^n: every non-empty
// combination of the axes.
std::vector<std::vector<std::uint8_t>> axis_subsets_by_mask(std::span<const std::uint8_t> axes, std::uint64_t first,
                                                            std::uint64_t end);

// The vertices of the ids in order; nothing when an id is missing.
std::optional<std::vector<Vertex>> collect_vertex_refs(std::span<const Uuid> ids, const IdMap<Vertex>& vertices);

// A slotted pair of vertex ids.
struct SlotIdPair {
  Uuid a;
  Uuid b;
  std::uint64_t slot = 0;
};

// slot -> (a, b); a repeated slot keeps its last pair.
std::unordered_map<std::uint64_t, std::pair<Uuid, Uuid>> map_slots_to_id_pairs(std::span<const SlotIdPair> records);

// The vertices of `first` and then of `second`: all of them when `only_in_set`
// is off, else those whose id is in `ids`.
std::vector<Vertex> collect_vertices_in_set(std::span<const Vertex> first, std::span<const Vertex> second,
                                            bool only_in_set, const IdSet& ids);

// The index of each id in order; every id must be in the map.
std::vector<std::size_t> ids_to_indices(std::span<const Uuid> ids, const IdMap<std::size_t>& index_of);

}  // namespace rulka
