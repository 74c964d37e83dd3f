/*
 * Picks the objects an export writes and carries their local points into the file's space. An
 * ExportPlacement holds an object's parent chain and, when the placer supplied one, a ready world
 * matrix; the point and mirroring functions prefer the matrix and walk the chain otherwise. The
 * unit factor comes last, after the world transform, so it scales translations too.
 */
#include "rulka/format/export/placement.hpp"

#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka::format {
// The pointers lead into model.objects, so the model must outlive them and its object list must
// not change meanwhile.
std::vector<const SceneObject*> visible_export_objects(const ProjectModel& model) {
  std::vector<const SceneObject*> visible;
  const ObjectIndex index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, index);  // visibility of all ancestors in one pass
  for (const SceneObject& object : model.objects) {
    if (placer.is_drawn(object)) visible.push_back(&object);
  }
  return visible;
}

// When the parents can't be resolved, the object is placed by its own transform alone.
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

bool placement_mirrors(const ExportPlacement& placement) {
  if (placement.matrix) {
    const Affine3& m = *placement.matrix;
    const double x0 = m.x.x, x1 = m.x.y, x2 = m.x.z, y0 = m.y.x, y1 = m.y.y, y2 = m.y.z, z0 = m.z.x, z1 = m.z.y,
                 z2 = m.z.z;
    // The determinant of the linear part, in doubles: a scale of (-1, 1, 1) gives -1, so true.
    // Zero or NaN compares false.
    return x0 * (y1 * z2 - y2 * z1) - y0 * (x1 * z2 - x2 * z1) + z0 * (x1 * y2 - x2 * y1) < 0;
  }
  // Rotations keep handedness: the sign is that of the scales' product.
  bool mirrors = false;
  for (const SceneObject* object : placement.chain) {
    const Vector3 s = object->transform.scale;
    const double product = static_cast<double>(s.x) * s.y * s.z;
    if (!(product > 0 || product < 0)) return false;  // flat, or NaN
    // Two mirroring links cancel out.
    if (product < 0) mirrors = !mirrors;
  }
  return mirrors;
}

Vector3 to_export_space(const ExportPlacement& placement, Vector3 local) {
  return world_position(placement, local) * placement.unit_scale;
}

}  // namespace rulka::format
