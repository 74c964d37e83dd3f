/*
 * Mirrors the top-level selected objects across an axis, keeping one side, and commits the new
 * meshes with the earlier selection restored. The size refusal comes before any mesh is built.
 */
#include "rulka/core/command/symmetrize_command.hpp"

#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/modeling/symmetrize.hpp"
#include "rulka/core/scene/world_space_mesh.hpp"

namespace rulka {

EditOutcome symmetrize_objects(Document& document, std::uint8_t axis, bool keep_positive, bool world_space) {
  constexpr float kTolerance = 1e-4f;
  const SelectionState snapshot = clone_selection(document.selection);
  const IdSet top_level = top_level_selected_objects(document.model, snapshot);
  if (auto refused = doubled_objects_refusal(document, top_level)) return failed_outcome(*refused);
  MeshCommandEdit edit = collect_object_meshes(document, top_level, [&](const SceneObject& object) {
    std::optional<Mesh> result =
        symmetrize_mesh(mesh_in_world_space_if(object, world_space), axis, keep_positive, kTolerance);
    // Symmetrizing in world space needs the way back to object space, or the object's transform
    // would apply twice. A result without vertices has nothing to convert.
    if (result && world_space && !result->vertices.empty()) {
      result = mesh_back_to_object_space(object, std::move(*result));
    }
    return result;
  });
  return commit_mesh_command(document, std::move(edit), [&](const MeshCommandEdit&) { return snapshot; });
}

}  // namespace rulka
