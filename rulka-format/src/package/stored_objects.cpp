#include "package/stored_objects.hpp"

#include "plist/binary_emit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka::format {

bool uv_state_in_sync(const UvWorkspace& workspace, const Mesh& mesh) {
  if (workspace.maps.empty() || !workspace.active_map_id) return false;
  const UvMap* active = nullptr;
  for (const UvMap& map : workspace.maps) {
    if (map.id == *workspace.active_map_id) {
      active = &map;
      break;
    }
  }
  if (active == nullptr) return false;

  // Distinct face ids, each map holding exactly one entry of the right size
  // per face, seams between vertices the mesh has, and the active map's
  // coordinates already in the faces.
  UuidRefTable faces;
  faces.reserve(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    bool added = false;
    faces.find_or_add(mesh.faces[f].id, f, added);
    if (!added) return false;
  }
  std::optional<UuidRefTable> vertices;
  for (const UvMap& map : workspace.maps) {
    if (map.face_coordinates.size() != mesh.faces.size()) return false;
    for (const auto& [face_id, coordinates] : map.face_coordinates) {
      const auto f = faces.find(face_id);
      if (!f) return false;
      const Face& face = mesh.faces[*f];
      if (coordinates.size() != face.vertex_ids.size()) return false;
      if (&map == active && face.uvs != coordinates) return false;
    }
    if (map.seam_edges.empty()) continue;
    if (!vertices) {
      vertices.emplace();
      vertices->reserve(mesh.vertices.size());
      bool added = false;
      for (const Vertex& vertex : mesh.vertices) vertices->find_or_add(vertex.id, 0, added);
    }
    for (const UvEdgeKey& seam : map.seam_edges) {
      if (!vertices->find(seam.first_vertex_id) || !vertices->find(seam.second_vertex_id)) return false;
    }
  }
  return true;
}

std::vector<StoredObject> prepare_stored_objects(const ProjectModel& model, IdMap<Mesh> mesh_overrides) {
  std::vector<StoredObject> stored(model.objects.size());
  for (std::size_t i = 0; i < model.objects.size(); ++i) {
    const SceneObject& object = model.objects[i];
    StoredObject& s = stored[i];
    s.object = &object;
    s.workspace = &object.uv_workspace;
    s.mesh = &object.mesh;
    auto override_mesh = mesh_overrides.find(object.id);
    if (override_mesh != mesh_overrides.end()) {
      s.own_mesh = std::make_unique<Mesh>(std::move(override_mesh->second));
      mesh_overrides.erase(override_mesh);
      s.mesh = s.own_mesh.get();
    }
    if (!s.own_mesh && uv_state_in_sync(object.uv_workspace, object.mesh)) {
      s.placeholder = new_empty_mesh();
      continue;
    }
    s.own_workspace = std::make_unique<UvWorkspace>(object.uv_workspace);
    if (!s.own_mesh) s.own_mesh = std::make_unique<Mesh>(object.mesh);
    sync_uv_workspace_and_faces(*s.own_workspace, *s.own_mesh);
    s.workspace = s.own_workspace.get();
    s.mesh = s.own_mesh.get();
    s.placeholder = new_empty_mesh();
  }
  return stored;
}

}  // namespace rulka::format
