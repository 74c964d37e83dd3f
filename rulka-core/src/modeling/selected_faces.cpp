#include "modeling/selected_faces.hpp"

#include "mesh/index_tables.hpp"
#include "rulka/core/topology/regions.hpp"

namespace rulka::modeling_detail {

std::vector<std::uint8_t> faces_in_set_flags(std::span<const Face> faces, const IdSet& ids) {
  std::vector<std::uint8_t> flags(faces.size(), 0);
  if (ids.empty() || faces.empty()) return flags;
  // The set's own look-up walks to a node per probe; a flat copy of its ids,
  // probed once per face, is a few times cheaper on large meshes. There
  // nearly every probe misses the cache, so slots are fetched a few ids
  // ahead.
  // Reserved first: the range constructor would walk the set twice.
  std::vector<Uuid> listed;
  listed.reserve(ids.size());
  for (const Uuid& id : ids) listed.push_back(id);
  detail::IdIndexTable members(listed.size() + 1);
  constexpr std::size_t kAhead = 8;
  const bool ahead = listed.size() + faces.size() > std::size_t{1} << 13;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (ahead && i + kAhead < listed.size()) members.prefetch(listed[i + kAhead]);
    members.assign(listed[i], 0);
  }
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (ahead && i + kAhead < faces.size()) members.prefetch(faces[i + kAhead].id);
    flags[i] = members.find(faces[i].id) != detail::kNoIndex ? 1 : 0;
  }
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
