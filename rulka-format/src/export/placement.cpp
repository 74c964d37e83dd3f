#include "rulka/format/export/placement.hpp"

#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka::format {
std::vector<const SceneObject*> visible_export_objects(const ProjectModel& model) {
  std::vector<const SceneObject*> visible;
  const ObjectIndex index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, index);  // visibility of all ancestors in one pass
  for (const SceneObject& object : model.objects) {
    if (placer.is_drawn(object)) visible.push_back(&object);
  }
  return visible;
}

ExportPlacement export_placement(const ObjectIndex& index, const SceneObject& object, float unit_scale) {
  auto chain = resolve_parent_chain_of(index, object);
  if (!chain) return {ParentChain{&object}, unit_scale, std::nullopt};
  return {std::move(*chain), unit_scale, std::nullopt};
}

ExportPlacement export_placement(ScenePlacer& placer, const SceneObject& object, float unit_scale) {
  auto placement = placer.place(object);
  if (!placement) return {ParentChain{&object}, unit_scale, std::nullopt};
  return {std::move(placement->chain), unit_scale, placement->matrix};
}

// The one place an export turns a local point into a world point.
Vector3 world_position(const ExportPlacement& placement, Vector3 local) {
  if (placement.matrix) return transform_point(*placement.matrix, local);
  return chain_point_to_world(placement.chain, local);
}

Vector3 to_export_space(const ExportPlacement& placement, Vector3 local) {
  return world_position(placement, local) * placement.unit_scale;
}

}  // namespace rulka::format
