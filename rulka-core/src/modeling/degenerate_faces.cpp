/*
 * Finds faces that don't form a proper polygon and removes them from a copy of the mesh. A face
 * counts as degenerate with fewer than three corners, a repeated corner, a corner whose vertex is
 * absent, or no computable normal.
 */
#include "rulka/core/modeling/degenerate_faces.hpp"

#include <algorithm>
#include <vector>

#include "modeling/corner_checks.hpp"
#include "modeling/vertex_slots.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_filters.hpp"

namespace rulka {

using modeling_detail::kNoIndex;

void collect_degenerate_faces(std::span<const Face> faces, const IdSet* scope, std::span<const Vertex> vertices,
                              IdSet& out) {
  // A null scope means every face, while an empty one means none.
  if (scope != nullptr && scope->empty()) return;
  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(vertices);
  std::vector<Vector3> corners;
  for (const Face& face : faces) {
    if (scope != nullptr && !scope->contains(face.id)) continue;
    // Cheap checks run first; positions are gathered only for faces with distinct corners.
    const auto degenerate = [&] {
      if (face.vertex_ids.size() < 3) return true;
      if (!modeling_detail::pairwise_distinct(face.vertex_ids)) return true;
      corners.clear();
      for (const Uuid& id : face.vertex_ids) {
        const std::uint32_t slot = slots.find(id);
        if (slot == kNoIndex) return true;
        corners.push_back(vertices[slot].position);
      }
      return !polygon_unit_normal(corners).has_value();
    };
    if (degenerate()) out.insert(face.id);
  }
}

std::optional<MeshEditResult> remove_degenerate_faces(const Mesh& mesh, const IdSet* scope) {
  IdSet removed;
  collect_degenerate_faces(mesh.faces, scope, mesh.vertices, removed);
  if (removed.empty()) return std::nullopt;
  MeshEditResult result{mesh, {}};
  // Faces go first, since the edge sync works from the mesh it is given. The ids returned are
  // those of the removed faces.
  remove_faces_in_set(result.mesh.faces, removed);
  sync_mesh_edges(result.mesh);
  result.element_ids = std::move(removed);
  return result;
}

}  // namespace rulka
