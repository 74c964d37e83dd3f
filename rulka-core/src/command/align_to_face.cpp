/*
 * Moves the selected faces as one rigid piece, so that the active face's centroid lands on a
 * destination face's centroid with the two facing each other. The corner vertices of those faces
 * are gathered per object, turned in world space by one shared rotation, then converted back into
 * their own object's space. All new positions go into a single edit, built in full before the
 * commit, so a vertex that cannot be converted leaves the whole document as it was. The selection
 * is copied beforehand and given back with the commit.
 */
#include "rulka/core/command/align_to_face.hpp"

#include <algorithm>

#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/evaluation/face_alignment.hpp"
#include "rulka/core/scene/object_frames.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

// Rodrigues: v cos + (k x v) sin + k (k . v)(1 - cos).
Vector3 rotated(Vector3 v, const FaceAlignmentRotation& r) {
  // The formula needs an axis of length 1. With axis (0, 0, 1), cosine 0 and sine 1, the vector
  // (1, 0, 0) has `along` 0, and the cross product alone carries it to (0, 1, 0).
  const float along = r.axis.x * v.x + r.axis.y * v.y + r.axis.z * v.z;
  return v * r.cosine + cross(r.axis, v) * r.sine + r.axis * (along * (1.0f - r.cosine));
}

bool mesh_has_face(const Mesh& mesh, const Uuid& face_id) {
  return std::any_of(mesh.faces.begin(), mesh.faces.end(), [&](const Face& face) { return face.id == face_id; });
}

}  // namespace

EditOutcome align_to_face(Document& document, const Uuid& destination_object_id, const Uuid& destination_face_id) {
  const SelectionState& selection = document.selection;
  const ProjectModel& model = document.model;
  if (selection.mode != SelectionMode::face || !selection.active_face_id || selection.object_ids.empty() ||
      model.objects.empty()) {
    return unchanged_outcome();
  }
  const Uuid active_face = *selection.active_face_id;
  const auto source = std::find_if(model.objects.begin(), model.objects.end(), [&](const SceneObject& object) {
    return selection.object_ids.contains(object.id) && mesh_has_face(object.mesh, active_face);
  });
  if (source == model.objects.end()) return unchanged_outcome();
  const SceneObject* destination = find_object(model, destination_object_id);
  if (destination == nullptr || !mesh_has_face(destination->mesh, destination_face_id)) return unchanged_outcome();

  // The moving region, per object in document order.
  std::vector<std::pair<const SceneObject*, IdSet>> region;
  for (const SceneObject& object : model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    // Each object is offered the whole face selection, and one that owns none of those faces drops
    // out here.
    IdSet vertices = corner_vertex_ids_of_faces(object.mesh, selection.face_ids);
    if (!vertices.empty()) region.emplace_back(&object, std::move(vertices));
  }
  for (const auto& [object, vertices] : region) {
    if (object->id != destination_object_id) continue;
    for (const Face& face : destination->mesh.faces) {
      if (face.id != destination_face_id) continue;
      const bool shared = std::any_of(face.vertex_ids.begin(), face.vertex_ids.end(),
                                      [&](const Uuid& id) { return vertices.contains(id); });
      if (shared) return unchanged_outcome();  // the destination would move with the region
      break;
    }
  }

  const auto from = face_world_frame(model.objects, source->id, active_face);
  const auto to = face_world_frame(model.objects, destination_object_id, destination_face_id);
  if (!from || !to) return unchanged_outcome();
  // The destination normal goes in negated: against a face looking along (0, 0, 1), the source has
  // to look along (0, 0, -1).
  const auto rotation = face_alignment_rotation(from->normal, Vector3{} - to->normal, from->axis);
  if (!rotation) return unchanged_outcome();

  const SelectionState kept = clone_selection(selection);
  std::vector<VertexPositionEntry> entries;
  for (const auto& [object, vertices] : region) {
    for (const Vertex& vertex : object->mesh.vertices) {
      if (!vertices.contains(vertex.id)) continue;
      const auto world = world_position_of_object_point(model.objects, object->id, vertex.position);
      if (!world) return unchanged_outcome();
      // Measured from the source centroid, so a vertex at offset zero lands exactly on the
      // destination centroid.
      const Vector3 moved = to->centroid + rotated(*world - from->centroid, *rotation);
      const auto local = object_local_position_of_world_point(model.objects, object->id, moved);
      if (!local) return unchanged_outcome();
      entries.push_back(VertexPositionEntry{object->id, vertex.id, *local});
    }
  }
  if (entries.empty()) return unchanged_outcome();
  return commit_and_select(document, edit::SetVertexPositions{std::move(entries)}, [&] { return kept; });
}

}  // namespace rulka
