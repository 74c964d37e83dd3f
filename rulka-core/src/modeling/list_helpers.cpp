/*
 * Turns lists of ids, indices or records into the coordinates, vertices, maps and axis subsets
 * that modeling code works on. The functions are independent and share no state; they differ
 * mainly in how they treat bad input: an exception, an empty optional, or silent truncation.
 */
#include "rulka/core/modeling/list_helpers.hpp"

#include <stdexcept>
#include <string>

#include "rulka/core/geometry/axis_combinations.hpp"

namespace rulka {

std::vector<Vector2> gather_coords_by_index(std::span<const std::size_t> indices, std::span<const Vector2> points) {
  std::vector<Vector2> gathered;
  gathered.reserve(indices.size());
  for (const std::size_t index : indices) {
    // Checked before the read because span indexing does no bounds check of its own; with 3
    // points, index 3 already throws.
    if (index >= points.size()) {
      throw std::out_of_range("gather_coords_by_index: index " + std::to_string(index) + " past " +
                              std::to_string(points.size()) + " points");
    }
    gathered.push_back(points[index]);
  }
  return gathered;
}

IdMap<Vector2> zip_ids_with_coords(std::span<const Uuid> ids, std::span<const Vector2> points) {
  IdMap<Vector2> zipped;
  // The longer list's tail is ignored: 4 ids with 3 points give at most 3 entries, and a repeated
  // id keeps its last point.
  const std::size_t count = std::min(ids.size(), points.size());
  for (std::size_t i = 0; i < count; ++i) zipped.insert_or_assign(ids[i], points[i]);
  return zipped;
}

std::vector<std::vector<std::uint8_t>> axis_subsets_by_mask(std::span<const std::uint8_t> axes, std::uint64_t first,
                                                            std::uint64_t end) {
  std::vector<std::vector<std::uint8_t>> subsets;
  // The range is half-open, so first 1 and end 4 give the subsets for masks 1, 2 and 3, in that
  // order.
  for (std::uint64_t mask = first; mask < end; ++mask) subsets.push_back(masked_axis_indices(axes, mask));
  return subsets;
}

std::optional<std::vector<Vertex>> collect_vertex_refs(std::span<const Uuid> ids, const IdMap<Vertex>& vertices) {
  std::vector<Vertex> collected;
  collected.reserve(ids.size());
  for (const Uuid& id : ids) {
    const auto found = vertices.find(id);
    // One unknown id discards the whole result, while an empty id list still yields an engaged,
    // empty vector.
    if (found == vertices.end()) return std::nullopt;
    collected.push_back(found->second);
  }
  return collected;
}

std::unordered_map<std::uint64_t, std::pair<Uuid, Uuid>> map_slots_to_id_pairs(std::span<const SlotIdPair> records) {
  std::unordered_map<std::uint64_t, std::pair<Uuid, Uuid>> slots;
  // A later record replaces an earlier one with the same slot.
  for (const SlotIdPair& record : records) slots.insert_or_assign(record.slot, std::pair{record.a, record.b});
  return slots;
}

std::vector<Vertex> collect_vertices_in_set(std::span<const Vertex> first, std::span<const Vertex> second,
                                            bool only_in_set, const IdSet& ids) {
  std::vector<Vertex> collected;
  for (const auto list : {first, second}) {
    for (const Vertex& vertex : list) {
      // The set is consulted only when the flag is on; a vertex present in both lists is kept
      // twice.
      if (!only_in_set || ids.contains(vertex.id)) collected.push_back(vertex);
    }
  }
  return collected;
}

std::vector<std::size_t> ids_to_indices(std::span<const Uuid> ids, const IdMap<std::size_t>& index_of) {
  std::vector<std::size_t> indices;
  indices.reserve(ids.size());
  // Output positions match the ids one to one, so no id may be skipped.
  for (const Uuid& id : ids) indices.push_back(index_of.at(id));
  return indices;
}

}  // namespace rulka
