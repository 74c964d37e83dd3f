/*
 * Builds one StoredObject per scene object, pointing into the model where nothing changes and at
 * copies it owns otherwise, so the model must outlive the result.
 */
#include "package/stored_objects.hpp"

#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka::format {

std::vector<StoredObject> prepare_stored_objects(const ProjectModel& model, IdMap<Mesh> mesh_overrides,
                                                 std::span<const char> uv_in_sync) {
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
      // Erased so that a second object with the same id cannot pick up the moved-from mesh.
      mesh_overrides.erase(override_mesh);
      s.mesh = s.own_mesh.get();
    }
    // The flag describes the model's own mesh, so an object with an override is synchronised
    // whatever it says.
    if (!s.own_mesh && uv_in_sync[i] != 0) {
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
