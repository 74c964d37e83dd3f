#include "modeling/selected_faces.hpp"

#include "mesh/index_tables.hpp"
#include "rulka/core/topology/regions.hpp"

namespace rulka::modeling_detail {

std::vector<std::uint8_t> faces_in_set_flags(std::span<const Face> faces, const IdSet& ids) {
  std::vector<std::uint8_t> flags(faces.size(), 0);
  if (ids.empty() || faces.empty()) return flags;
  // The set's own look-up hashes with a keyed SipHash and walks to a node
  // per probe; a flat copy of its ids, probed once per face, is a few times
  // cheaper on large meshes.
  detail::IdIndexTable members(ids.size() + 1);
  for (const Uuid& id : ids) members.assign(id, 0);
  for (std::size_t i = 0; i < faces.size(); ++i) flags[i] = members.find(faces[i].id) != detail::kNoIndex ? 1 : 0;
  return flags;
}

std::vector<const Face*> faces_in_set(std::span<const Face> faces, const IdSet& ids) {
  std::vector<const Face*> selected;
  if (ids.empty()) return selected;
  const std::vector<std::uint8_t> flags = faces_in_set_flags(faces, ids);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (flags[i]) selected.push_back(&faces[i]);
  }
  return selected;
}

std::vector<IdSet> region_id_sets(std::span<const Face* const> faces) {
  std::uint32_t count = 0;
  const std::vector<std::uint32_t> numbers = number_face_regions(faces, count);
  std::vector<IdSet> regions(count);
  for (std::size_t f = 0; f < faces.size(); ++f) regions[numbers[f]].insert(faces[f]->id);
  return regions;
}

std::vector<std::vector<const Face*>> split_into_regions(std::span<const Face* const> faces) {
  std::uint32_t count = 0;
  const std::vector<std::uint32_t> numbers = number_face_regions(faces, count);
  std::vector<std::vector<const Face*>> grouped(count);
  for (std::size_t f = 0; f < faces.size(); ++f) grouped[numbers[f]].push_back(faces[f]);
  return grouped;
}

}  // namespace rulka::modeling_detail
