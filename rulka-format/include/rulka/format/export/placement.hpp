#pragma once
// How every export walks the document: the visible objects in document
// order and their points placed in export space.
//
// Export space is the world (the object's own transform and every ancestor's,
// as the viewport draws it) times the writer's unit scale. An object whose
// parent chain names a missing object keeps only its own transform; a parent
// cycle ends the chain where it closes.
#include <optional>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/core/scene/scene_placement.hpp"

namespace rulka::format {

// The objects for which is_object_visible holds, in document order.
std::vector<const SceneObject*> visible_export_objects(const ProjectModel& model);

// One object's placement: resolved once per object, then used for many
// points.
struct ExportPlacement {
  ParentChain chain;  // [object, parent, ...], when `matrix` is empty
  float unit_scale = 1.0f;
  std::optional<Affine3> matrix = std::nullopt;  // the world matrix of a deep chain
};

// `index` is index_objects_by_id of the document's objects, built once per
// export.
ExportPlacement export_placement(const ObjectIndex& index, const SceneObject& object, float unit_scale);
// The same through a placer made once per export, so that deep hierarchies
// cost linear time (see scene_placement.hpp).
ExportPlacement export_placement(ScenePlacer& placer, const SceneObject& object, float unit_scale);

// The world position of a local point (no unit scale): where the viewport
// draws it.
Vector3 world_position(const ExportPlacement& placement, Vector3 local);
// world_position times the unit scale, component by component.
Vector3 to_export_space(const ExportPlacement& placement, Vector3 local);

// The one orientation rule of every writer. A placement mirrors when its
// world map turns space inside out: the determinant of its linear part is
// negative (one or three negative scale factors, or a mirroring ancestor;
// two negative factors are a rotation). Placed there as stored, a face
// counter-clockwise from outside would be clockwise, so the writers that
// place points themselves (OBJ, vertex-colour OBJ, STL, USDZ) reverse each
// triangle of a mirroring placement (its second and third corner) and take
// normals from that reversed winding. GLB writes local points under the
// objects' node transforms, and glTF readers reverse the winding of a node
// whose world determinant is negative themselves: it keeps the stored
// winding. A flat or non-finite map (determinant zero or NaN) is not
// mirroring.
bool placement_mirrors(const ExportPlacement& placement);

}  // namespace rulka::format
