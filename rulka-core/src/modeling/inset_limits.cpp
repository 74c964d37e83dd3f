#include "rulka/core/modeling/inset_limits.hpp"

#include <cmath>
#include <limits>

#include "modeling/selected_faces.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/polygon_inset.hpp"
#include "rulka/core/modeling/region_inset.hpp"

namespace rulka {

namespace {

// The limit of one region: inset_region of the selected faces whose id is in
// `region` (in their order) with an unbounded amount. Nothing when the region
// cannot be inset.
std::optional<float> region_inset_limit(std::span<const Face* const> selected_faces, const IdSet& region,
                                        const IdMap<Vector3>& positions) {
  std::vector<const Face*> members;
  for (const Face* face : selected_faces) {
    if (region.contains(face->id)) members.push_back(face);
  }
  const auto inset = inset_region(members, std::numeric_limits<float>::infinity(), positions);
  if (!inset) return std::nullopt;
  return inset->limit;
}

}  // namespace

float min_face_inset_limit(std::span<const Face* const> faces, const IdMap<Vector3>& positions, float start) {
  float running = start;
  for (const Face* face : faces) {
    const auto limit = face_inset_limit(*face, positions);
    if (limit && total_order_less(*limit, running)) running = *limit;
  }
  return running;
}

float min_region_inset_limit(std::span<const IdSet> regions, std::span<const Face* const> selected_faces,
                             const IdMap<Vector3>& positions, float start) {
  float running = start;
  for (const IdSet& region : regions) {
    const auto limit = region_inset_limit(selected_faces, region, positions);
    if (limit && total_order_less(*limit, running)) running = *limit;
  }
  return running;
}

std::optional<float> max_inset_for_faces(const Mesh& mesh, const IdSet& face_ids, bool region) {
  const std::vector<const Face*> selected = modeling_detail::faces_in_set(mesh.faces, face_ids);
  if (selected.empty()) return std::nullopt;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  // Folding from +NaN (above every number in the total order) tells "no
  // limit given" apart from any real limit.
  const float none = std::numeric_limits<float>::quiet_NaN();
  float smallest = none;
  if (region && face_ids.size() > 1) {
    const std::vector<IdSet> regions = modeling_detail::region_id_sets(selected);
    smallest = min_region_inset_limit(regions, selected, positions, none);
  } else {
    smallest = min_face_inset_limit(selected, positions, none);
  }
  if (std::isnan(smallest)) return std::nullopt;
  return smallest;
}

}  // namespace rulka
