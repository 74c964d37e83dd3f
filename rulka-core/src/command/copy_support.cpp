/*
 * Helpers for commands that copy objects or faces: cloning the chosen objects, carrying hidden
 * faces over to the copies, finding a centre point and picking an unused layer name. They share no
 * state and work only on what the caller passes in.
 */
#include "rulka/core/command/copy_support.hpp"

#include <unordered_set>

#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

std::vector<SceneObject> clone_objects_in_set(std::span<const SceneObject> objects, const IdSet& object_ids) {
  std::vector<SceneObject> copies;
  if (object_ids.empty()) return copies;
  for (const SceneObject& object : objects) {
    if (object_ids.contains(object.id)) copies.push_back(clone_scene_object(object));
  }
  return copies;
}

// Pairs faces by order and not by id, so copy_faces must follow the order of the source faces that
// pass the filter. With faces f1, f2, f3, a filter of f1 and f3 and copies c1, c2, a hidden f3
// puts c2 into out. A null face_ids means no filter.
void fold_object_records(const SceneObject& source, std::span<const Face> source_faces, const IdSet* face_ids,
                         std::span<const Face> copy_faces, IdSet& out) {
  std::size_t next_copy = 0;
  for (const Face& face : source_faces) {
    if (next_copy >= copy_faces.size()) return;
    if (face_ids != nullptr && !face_ids->contains(face.id)) continue;
    const Face& copy = copy_faces[next_copy++];
    if (source.hidden_face_ids.contains(face.id)) out.insert(copy.id);
  }
}

void collect_copied_hidden_faces(const SceneObject& source, std::span<const Face> source_faces, bool filter_faces,
                                 const IdSet& face_ids, std::span<const Face> copy_faces, IdSet& out) {
  fold_object_records(source, source_faces, filter_faces ? &face_ids : nullptr, copy_faces, out);
}

std::vector<Vector3> collect_array_centre_points(std::span<const SceneObject> objects, const IdSet* face_ids) {
  std::vector<Vector3> points;
  for (const SceneObject& object : objects) {
    const Mesh& mesh = object.mesh;
    if (face_ids == nullptr) {
      for (const Vertex& vertex : mesh.vertices) {
        points.push_back(local_to_parent_point(object.transform, object.pivot, vertex.position));
      }
      continue;
    }
    const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
    for (const Face& face : mesh.faces) {
      if (!face_ids->contains(face.id)) continue;
      // A corner is added once per selected face, so two quads sharing an edge give eight points,
      // and the shared corners weigh double in a mean.
      for (const Uuid& corner : face.vertex_ids) {
        auto found = positions.find(corner);
        if (found == positions.end()) continue;
        points.push_back(local_to_parent_point(object.transform, object.pivot, found->second));
      }
    }
  }
  return points;
}

Vector3 mean_of_points(std::span<const Vector3> points) {
  // Avoids dividing by zero; an empty input gives a value-initialised vector.
  if (points.empty()) return {};
  Vector3 sum{};
  for (const Vector3& p : points) sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
  const float count = static_cast<float>(points.size());
  return {sum.x / count, sum.y / count, sum.z / count};
}

std::string unique_layer_name(const ProjectModel& model, const std::string& base) {
  std::unordered_set<std::string> taken;
  for (const SceneLayer& layer : model.layers) taken.insert(layer.name);
  return unique_name_in_set(taken, base);
}

}  // namespace rulka
