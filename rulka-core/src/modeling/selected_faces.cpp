#include "modeling/selected_faces.hpp"

#include "rulka/core/topology/regions.hpp"

namespace rulka::modeling_detail {

std::vector<const Face*> faces_in_set(std::span<const Face> faces, const IdSet& ids) {
  std::vector<const Face*> selected;
  if (ids.empty()) return selected;
  for (const Face& face : faces) {
    if (ids.contains(face.id)) selected.push_back(&face);
  }
  return selected;
}

std::vector<IdSet> region_id_sets(std::span<const Face* const> faces) {
  // Grouping reads ids and corners only: skeleton copies keep UVs and paint
  // grids out of the way.
  std::vector<Face> skeletons;
  skeletons.reserve(faces.size());
  for (const Face* face : faces) skeletons.push_back(Face{face->id, face->vertex_ids, {}, {}, {}});
  return group_faces_into_regions(skeletons);
}

std::vector<std::vector<const Face*>> split_into_regions(std::span<const Face* const> faces) {
  const std::vector<IdSet> regions = region_id_sets(faces);
  IdMap<std::uint32_t> region_of;
  for (std::uint32_t r = 0; r < regions.size(); ++r) {
    for (const Uuid& id : regions[r]) region_of.emplace(id, r);
  }
  std::vector<std::vector<const Face*>> grouped(regions.size());
  for (const Face* face : faces) grouped[region_of.at(face->id)].push_back(face);
  return grouped;
}

}  // namespace rulka::modeling_detail
