/*
 * Computes the outlines an inset by a given amount would produce, without changing the mesh. Each
 * selected face gives its own outline, or each region of them gives one that pairs its boundary
 * corners with their moved positions.
 */
#include "rulka/core/modeling/inset_preview.hpp"

#include <cmath>

#include "modeling/selected_faces.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/region_inset.hpp"

namespace rulka {

std::vector<InsetOutline> inset_preview_outlines(const Mesh& mesh, const IdSet& face_ids, float amount, bool region) {
  std::vector<InsetOutline> outlines;
  // Written as a negation so that NaN is turned away along with zero and negative amounts.
  if (!(amount > 0) || !std::isfinite(amount) || face_ids.empty()) return outlines;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const std::vector<const Face*> selected = modeling_detail::faces_in_set(mesh.faces, face_ids);

  if (!(face_ids.size() >= 2 && region)) {
    for (const Face* face : selected) {
      if (auto outline = inset_face_outline(*face, positions, amount)) outlines.push_back(std::move(*outline));
    }
    return outlines;
  }

  for (const auto& members : modeling_detail::split_into_regions(selected)) {
    const auto inset = inset_region(members, amount, positions);
    if (!inset) continue;
    InsetOutline outline;
    for (const Uuid& id : inset->boundary_loop) {
      const auto outer = positions.find(id);
      const auto inner = inset->moved_vertices.find(id);
      if (outer == positions.end() || inner == inset->moved_vertices.end()) break;
      outline.outer.push_back(outer->second);
      outline.inner.push_back(inner->second.position);
    }
    // A lookup that failed above cut the loop short. Such an outline is dropped whole, because
    // outer and inner must match the boundary corner for corner.
    if (outline.outer.size() == inset->boundary_loop.size()) outlines.push_back(std::move(outline));
  }
  return outlines;
}

}  // namespace rulka
