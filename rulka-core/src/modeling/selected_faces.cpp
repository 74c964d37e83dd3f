/*
 * Selects faces by id and groups them by region number. Results hold pointers into the caller's
 * faces, so that storage must outlive them and must not be reallocated meanwhile.
 */
#include "modeling/selected_faces.hpp"

#include "mesh/face_flags.hpp"
#include "rulka/core/topology/regions.hpp"

namespace rulka::modeling_detail {

std::vector<const Face*> faces_in_set(std::span<const Face> faces, const IdSet& ids) {
  std::vector<const Face*> selected;
  if (ids.empty()) return selected;
  const std::vector<std::uint8_t> flags = detail::faces_in_set_flags(faces, ids);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (flags[i]) selected.push_back(&faces[i]);
  }
  return selected;
}

// Uses the same numbering as split_into_regions, so index r names the same region in both results
// for the same list. Faces sharing an id within a region collapse to one entry.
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
