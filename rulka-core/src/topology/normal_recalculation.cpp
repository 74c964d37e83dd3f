/*
 * Reverses faces whose winding disagrees with the orientation found for the whole mesh, either
 * everywhere (null face_ids) or only among the listed faces. An empty set, or nothing to reverse,
 * gives nullopt.
 */
#include "rulka/core/topology/normal_recalculation.hpp"

#include <algorithm>

#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/winding.hpp"

namespace rulka {

std::optional<NormalRecalculationResult> recalculate_mesh_normals(const Mesh& mesh, const IdSet* face_ids) {
  if (mesh.vertices.empty() || mesh.faces.empty() || (face_ids != nullptr && face_ids->empty())) {
    return std::nullopt;
  }
  NormalRecalculationResult result;
  result.mesh = mesh;
  const IdSet reversed = orient_face_winding(result.mesh);
  if (face_ids == nullptr) {
    if (reversed.empty()) return std::nullopt;
    sync_mesh_edges(result.mesh);
    result.reversed_face_ids = reversed;
    return result;
  }
  for (const Uuid& id : reversed) {
    if (face_ids->contains(id)) result.reversed_face_ids.insert(id);
  }
  if (result.reversed_face_ids.empty()) return std::nullopt;
  // Starts again from the input, because the oriented copy also has unlisted faces reversed.
  // Corners and UVs are then reversed together so each UV stays with its corner.
  result.mesh = mesh;
  for (Face& face : result.mesh.faces) {
    if (!result.reversed_face_ids.contains(face.id)) continue;
    std::ranges::reverse(face.vertex_ids);
    std::ranges::reverse(face.uvs);
  }
  sync_mesh_edges(result.mesh);
  return result;
}

}  // namespace rulka
