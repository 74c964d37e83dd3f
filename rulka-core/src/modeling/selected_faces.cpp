#include "modeling/selected_faces.hpp"

#include "mesh/index_tables.hpp"
#include "rulka/core/topology/regions.hpp"

namespace rulka::modeling_detail {

std::vector<std::uint8_t> faces_in_set_flags(std::span<const Face> faces, const IdSet& ids) {
  std::vector<std::uint8_t> flags(faces.size(), 0);
  if (ids.empty() || faces.empty()) return flags;
  // The set's own lookup hashes with a keyed SipHash and walks a node per
  // probe; a flat table of the face ids, probed once per member, is a few
  // times cheaper on large meshes. Repeated face ids (damaged input) would
  // hide all but one face: the plain scan serves those.
  detail::IdIndexTable index(faces.size() + 1);
  bool repeated = false;
  for (std::uint32_t i = 0; i < faces.size() && !repeated; ++i) {
    repeated = index.assign(faces[i].id, i) != detail::kNoIndex;
  }
  if (repeated) {
    for (std::size_t i = 0; i < faces.size(); ++i) flags[i] = ids.contains(faces[i].id) ? 1 : 0;
    return flags;
  }
  for (const Uuid& id : ids) {
    const std::uint32_t i = index.find(id);
    if (i != detail::kNoIndex) flags[i] = 1;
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
