/*
 * Resolves the vertex ids in mesh faces to flat index arrays and places vertices in world space.
 * The id table is filled from the vertices first, then the faces are walked against it. Loading an
 * object starts with its placement and then resolves the own mesh, the evaluated one or both.
 */
#include "mesh_source.hpp"

#include "rulka/core/document/selection.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka::render::detail {

// Faces of 3 and 4 corners give face_starts {0, 3, 7}, so face 1 owns corners 3 to 6. The result
// borrows `mesh`, which must outlive it.
ResolvedMesh resolve_mesh(const Mesh& mesh) {
  ResolvedMesh resolved;
  resolved.mesh = &mesh;
  resolved.vertex_index.reset(mesh.vertices.size());
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    resolved.vertex_index.assign(mesh.vertices[i].id, static_cast<std::uint32_t>(i));
  }
  std::size_t corners = 0;
  for (const Face& face : mesh.faces) corners += face.vertex_ids.size();
  resolved.face_starts.reserve(mesh.faces.size() + 1);
  resolved.corner_vertices.reserve(corners);
  resolved.face_starts.push_back(0);
  // A second cursor runs kPrefetchDistance corners ahead, fetching slots.
  std::size_t ahead_face = 0;
  std::size_t ahead_corner = 0;
  const auto advance_ahead = [&] {
    // A loop, not a single test, because several faces without corners can follow each other.
    while (ahead_face < mesh.faces.size() && ahead_corner >= mesh.faces[ahead_face].vertex_ids.size()) {
      ++ahead_face;
      ahead_corner = 0;
    }
    if (ahead_face < mesh.faces.size())
      resolved.vertex_index.prefetch(mesh.faces[ahead_face].vertex_ids[ahead_corner++]);
  };
  // Gives the second cursor its lead; the walk below then moves both by one corner per step.
  for (std::size_t i = 0; i < kPrefetchDistance; ++i) advance_ahead();
  for (const Face& face : mesh.faces) {
    for (const Uuid& id : face.vertex_ids) {
      advance_ahead();
      resolved.corner_vertices.push_back(resolved.vertex_index.find(id));
    }
    resolved.face_starts.push_back(static_cast<std::uint32_t>(resolved.corner_vertices.size()));
  }
  return resolved;
}

namespace {

std::vector<Vector3> world_positions(const Mesh& mesh, const ObjectPlacement& placement) {
  std::vector<Vector3> world;
  world.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) world.push_back(placement_point_to_world(placement, vertex.position));
  return world;
}

}  // namespace

std::optional<ObjectMeshes> load_object_meshes(const SceneObject& object, ScenePlacer& placer, bool with_own,
                                               bool with_evaluated) {
  auto placement = placer.place(object);
  if (!placement) return std::nullopt;
  ObjectMeshes meshes;
  meshes.object = &object;
  meshes.placement = std::move(*placement);
  const bool needs_evaluation = object.subdivision_level > 0 || !object.hidden_face_ids.empty();
  // An object with nothing to evaluate gets its own mesh filled even without `with_own`;
  // `evaluated` stays empty, and a caller must then read `own`.
  if (with_own || (with_evaluated && !needs_evaluation)) {
    meshes.own = resolve_mesh(object.mesh);
    meshes.own_world = world_positions(object.mesh, meshes.placement);
  }
  if (with_evaluated && needs_evaluation) {
    meshes.evaluated_storage = std::make_unique<Mesh>(evaluated_object_mesh(object));
    meshes.evaluated = resolve_mesh(*meshes.evaluated_storage);
    meshes.evaluated_world = world_positions(*meshes.evaluated_storage, meshes.placement);
  }
  return meshes;
}

}  // namespace rulka::render::detail
