/*
 * Flattens scene objects into export meshes and places their vertices in world or export space.
 * Flattening at level 0 gives the stored faces, while a higher level gives subdivided ones. Scene
 * collection settles the subdivision preview first, by swapping in a copy of the object, and then
 * flattens every object at level 0, so objects and meshes stay in step by index.
 */
#include "export/export_mesh.hpp"

#include "export/large_buffer.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka::format::detail {

std::vector<Vector3> world_vertex_positions(const ExportMesh& mesh, const ExportPlacement& placement) {
  std::vector<Vector3> placed;
  reserve_large(placed, mesh.flat.vertex_positions.size());
  for (const Vector3 p : mesh.flat.vertex_positions) placed.push_back(world_position(placement, p));
  return placed;
}

std::vector<Vector3> export_vertex_positions(const ExportMesh& mesh, const ExportPlacement& placement) {
  std::vector<Vector3> placed;
  reserve_large(placed, mesh.flat.vertex_positions.size());
  for (const Vector3 p : mesh.flat.vertex_positions) placed.push_back(to_export_space(placement, p));
  return placed;
}

// Compares squared lengths, so 1e-10 stands for a side of 1e-5: a side of 0.000005 gives 2.5e-11
// and counts, one of 0.00002 gives 4e-10 and does not. Zero sides are skipped, since coinciding
// corners have no length to lose.
bool has_tiny_sides(std::span<const Vector3> placed, std::span<const std::uint32_t> corners,
                    std::span<const std::uint32_t> first) {
  for (std::size_t f = 0; f + 1 < first.size(); ++f) {
    const std::uint32_t begin = first[f], n = first[f + 1] - first[f];
    for (std::uint32_t k = 0; k < n; ++k) {
      const Vector3 a = placed[corners[begin + k]], b = placed[corners[begin + (k + 1) % n]];
      const double dx = double{a.x} - b.x, dy = double{a.y} - b.y, dz = double{a.z} - b.z;
      const double squared = dx * dx + dy * dy + dz * dz;
      if (squared > 0 && squared < 1e-10) return true;
    }
  }
  return false;
}

ExportMesh stored_export_mesh(const SceneObject& object) {
  return {evaluate_flat_faces(object.mesh, 0, object.hidden_face_ids), false};
}

ExportMesh evaluated_export_mesh(const SceneObject& object) {
  const std::uint8_t level = preview_subdivision_level(object);
  return {evaluate_flat_faces(object.mesh, level, object.hidden_face_ids), level > 0};
}

StoredExportScene stored_export_scene(const ProjectModel& model) {
  StoredExportScene scene;
  scene.objects = visible_export_objects(model);
  scene.meshes.reserve(scene.objects.size());
  // A reference to the pointer, so that the assignment below redirects the list entry itself to
  // the copy.
  for (const SceneObject*& object : scene.objects) {
    if (preview_subdivision_level(*object) > 0) {
      // The deque keeps earlier copies at their addresses as it grows; the pointers in `objects`
      // rely on that.
      SceneObject& preview = scene.previews.emplace_back();
      preview.id = object->id;
      preview.name = object->name;
      preview.components = object->components;
      preview.layer_id = object->layer_id;
      preview.children_ids = object->children_ids;
      preview.transform = object->transform;
      preview.pivot = object->pivot;
      preview.parent_id = object->parent_id;
      preview.is_visible = object->is_visible;
      preview.mesh = evaluated_object_mesh(*object);
      preview.uv_workspace = new_uv_workspace(preview.mesh);
      object = &preview;
    }
    scene.meshes.push_back(stored_export_mesh(*object));
  }
  return scene;
}

}  // namespace rulka::format::detail
