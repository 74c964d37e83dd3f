#pragma once
// The undirected edges of a triangle list, grouped without hashing.
//
// Notation: slot s = 3 t + k names edge k of triangle t as the triangles
// stood when the groups were built: k = 0 is (i0, i1), 1 is (i1, i2), 2 is
// (i2, i0). Every slot belongs to one group, the set of slots with the same
// unordered index pair. Inside a group, slots are in ascending order, which
// is the order a walk over the triangles in list order, edges in slot order,
// would add them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/format/export/geometry.hpp"

namespace rulka::format::detail {

struct EdgeGroups {
  std::vector<std::uint32_t> group_of_slot;  // slot -> group
  std::vector<std::uint32_t> first_slot;     // group -> its lowest slot
  std::vector<std::uint32_t> second_slot;    // group -> its second slot (kNoSlot when alone)
  std::vector<std::uint32_t> use_count;      // group -> number of slots (saturates at 3)
};

inline constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

// Every index must be below `vertex_count`. Counting sort by the smaller
// index, then by the larger inside each bucket: linear for bounded degree,
// n log n at worst.
EdgeGroups group_triangle_edges(std::span<const ExportTriangle> triangles, std::size_t vertex_count);

// orient_export_triangles with the groups of `triangles` as they stand.
void orient_grouped_triangles(std::vector<ExportTriangle>& triangles, std::span<const Vector3> positions,
                              const EdgeGroups& groups, std::size_t stored_count = SIZE_MAX);

}  // namespace rulka::format::detail
