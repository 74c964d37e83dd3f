/*
 * Builds the entry lists that object edits are made from, leaving the objects passed in untouched:
 * each builder copies the mesh or transform it needs, works on the copy and pairs it with the
 * object's id. Most walk the scene list through one shared loop, so entries come out in list order
 * and an id with no object in the list yields nothing. Several skip objects the edit would not
 * alter, so an empty result can mean there is nothing to do. The two builders for drags walk a
 * list of records instead, and stop at the first object they cannot resolve, returning its id as
 * the error.
 */
#include "rulka/core/command/object_edit_builders.hpp"

#include <cmath>
#include <limits>

#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/modeling/remove_faces.hpp"
#include "rulka/core/scene/object_transform_operation.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

// Calls `rule(object)` for each object of the set in list order.
template <class Rule>
void for_each_object_in(std::span<const SceneObject> objects, const IdSet& object_ids, Rule&& rule) {
  // With no ids the scan is skipped; it could not match any object.
  if (object_ids.empty()) return;
  for (const SceneObject& object : objects) {
    if (object_ids.contains(object.id)) rule(object);
  }
}

// Walks the mesh and not the id set, so ids that belong to other objects drop out. The set passed
// in can span several objects.
IdSet face_ids_of_mesh_in(const Mesh& mesh, const IdSet& face_ids) {
  IdSet result;
  for (const Face& face : mesh.faces) {
    if (face_ids.contains(face.id)) result.insert(face.id);
  }
  return result;
}

// (a + b) / 2 in double precision, rounded once.
float midpoint(float a, float b) { return static_cast<float>((static_cast<double>(a) + b) * 0.5); }

}  // namespace

std::vector<ObjectMeshEntry> collect_flipped_meshes(std::span<const SceneObject> objects, const IdSet& object_ids,
                                                    const IdSet& face_ids) {
  std::vector<ObjectMeshEntry> entries;
  for_each_object_in(objects, object_ids, [&](const SceneObject& object) {
    // The shared id set is narrowed to this mesh first, so an object with none of the faces is
    // skipped before flip_faces is called.
    const IdSet faces = face_ids_of_mesh_in(object.mesh, face_ids);
    if (faces.empty()) return;
    if (std::optional<Mesh> flipped = flip_faces(object.mesh, faces)) {
      entries.push_back(ObjectMeshEntry{std::move(*flipped), object.id});
    }
  });
  return entries;
}

std::vector<ObjectMeshEntry> collect_meshes_without_selected_faces(std::span<const SceneObject> objects,
                                                                   const IdSet& object_ids, const IdSet& face_ids) {
  std::vector<ObjectMeshEntry> entries;
  for_each_object_in(objects, object_ids, [&](const SceneObject& object) {
    // The id set goes in whole, without narrowing it to the mesh; an object gets an entry only
    // when remove_faces returns a mesh.
    if (std::optional<Mesh> remaining = remove_faces(object.mesh, face_ids)) {
      entries.push_back(ObjectMeshEntry{std::move(*remaining), object.id});
    }
  });
  return entries;
}

std::vector<ObjectTransformEntry> collect_offset_transforms(std::span<const SceneObject> objects,
                                                            const IdSet& object_ids, Vector3 offset) {
  std::vector<ObjectTransformEntry> entries;
  for_each_object_in(objects, object_ids, [&](const SceneObject& object) {
    Transform transform = object.transform;
    // The entry holds the complete new transform, not the offset, so rotation and scale are
    // carried over as they were. A zero offset still produces entries.
    transform.position = transform.position + offset;
    entries.push_back(ObjectTransformEntry{object.id, transform});
  });
  return entries;
}

// Adds a quarter turn and wraps at a full turn. fmod keeps the sign of the sum, so the result lies
// strictly between minus and plus one full turn: 5 gives 6.5708 and wraps to about 0.2876, while
// -3 gives about -1.4292 and stays negative.
float quarter_turn_angle(float angle) {
  constexpr float kQuarterTurn = 1.5707964f;
  constexpr float kFullTurn = 6.2831855f;
  const float sum = angle + kQuarterTurn;
  return std::fmod(sum, kFullTurn);
}

std::vector<ObjectTransformEntry> collect_quarter_turn_transforms(std::span<const SceneObject> objects,
                                                                  const IdSet& object_ids, std::uint8_t axis) {
  std::vector<ObjectTransformEntry> entries;
  for_each_object_in(objects, object_ids, [&](const SceneObject& object) {
    Transform transform = object.transform;
    // A reference into the copied transform, so the assignment below writes the chosen component
    // back. An axis other than 0 or 1 turns about z.
    float& angle = axis == 0 ? transform.rotation.x : axis == 1 ? transform.rotation.y : transform.rotation.z;
    angle = quarter_turn_angle(angle);
    entries.push_back(ObjectTransformEntry{object.id, transform});
  });
  return entries;
}

// Moves the origin of each object to the centre of its local bounding box or, with `base`, to the
// middle of the box's lowest y level. For x from 2 to 6, y from 1 to 5 and z from -1 to 1, c is
// (4, 3, 0), or (4, 1, 0) with `base`. The vertices shift by -c and the transform's position makes
// up for it.
std::vector<ObjectMeshPlacement> collect_recentred_objects(std::span<const SceneObject> objects,
                                                           const IdSet& object_ids, bool base) {
  std::vector<ObjectMeshPlacement> entries;
  for_each_object_in(objects, object_ids, [&](const SceneObject& object) {
    // Without vertices the bounds would keep their infinite start values and there would be no
    // centre to move to.
    if (object.mesh.vertices.empty()) return;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Vector3 low{kInf, kInf, kInf};
    Vector3 high{-kInf, -kInf, -kInf};
    for (const Vertex& vertex : object.mesh.vertices) {  // fmin/fmax skip NaN coordinates
      low = {std::fmin(low.x, vertex.position.x), std::fmin(low.y, vertex.position.y),
             std::fmin(low.z, vertex.position.z)};
      high = {std::fmax(high.x, vertex.position.x), std::fmax(high.y, vertex.position.y),
              std::fmax(high.z, vertex.position.z)};
    }
    const Vector3 c{midpoint(high.x, low.x), base ? low.y : midpoint(high.y, low.y), midpoint(high.z, low.z)};
    const float length_squared = std::fma(c.x, c.x, std::fma(c.y, c.y, c.z * c.z));
    // The limit is on the squared length: an origin within 0.001 units of c counts as already
    // there and gives no entry.
    if (length_squared <= 1e-6f) return;

    Mesh mesh = object.mesh;
    for (Vertex& vertex : mesh.vertices) vertex.position = vertex.position - c;
    // The new origin is the old image of c: the object keeps its place for
    // any pivot, rotation and scale (with a zero pivot this is position +
    // R(S * c)).
    Transform transform = object.transform;
    // Needs the old transform and the old pivot, because c is measured in the old local space. The
    // entry then stores a zero pivot.
    transform.position = local_to_parent_point(object.transform, object.pivot, c);
    entries.push_back(ObjectMeshPlacement{std::move(mesh), object.id, transform, Vector3{}});
  });
  return entries;
}

// Bakes rotation, scale and pivot into the vertices and leaves a transform that only has a
// position. The origin goes to the mean of the object's affected vertices, or to the parent's
// origin when it has none. With position (5, 0, 0) and no affected vertices, c is (-5, 0, 0): the
// vertices shift by +5 in x and the position becomes zero.
std::vector<ObjectMeshPlacement> collect_reset_origin_objects(std::span<const SceneObject> objects,
                                                              const IdSet& object_ids, const IdMap<IdSet>& affected) {
  std::vector<ObjectMeshPlacement> entries;
  for_each_object_in(objects, object_ids, [&](const SceneObject& object) {
    Transform placement = object.transform;
    // With the position cleared, the baked vertices are relative to the object's position but
    // along the parent's axes, so c below can be added straight to that position.
    placement.position = Vector3{};
    Mesh mesh = object.mesh;
    for (Vertex& vertex : mesh.vertices) {
      vertex.position = local_to_parent_point(placement, object.pivot, vertex.position);
    }
    const auto found = affected.find(object.id);
    Vector3 sum{};
    std::size_t count = 0;
    if (found != affected.end()) {
      for (const Vertex& vertex : mesh.vertices) {
        // Only ids found in this mesh count, and the mean is taken over the baked positions, not
        // the original ones.
        if (!found->second.contains(vertex.id)) continue;
        sum = sum + vertex.position;
        ++count;
      }
    }
    const float n = static_cast<float>(count);
    // n is 0 when nothing was counted; the conditional then never evaluates the divisions.
    const Vector3 c = count == 0 ? Vector3{} - object.transform.position : Vector3{sum.x / n, sum.y / n, sum.z / n};
    for (Vertex& vertex : mesh.vertices) vertex.position = vertex.position - c;

    Transform transform;
    transform.position = object.transform.position + c;
    // The comparisons are exact. An object that already has an identity rotation and scale, a zero
    // pivot and its origin in the right place gives no entry.
    const bool unchanged = mesh == object.mesh && transform.position == object.transform.position &&
                           object.transform.rotation == EulerRotation{} && object.transform.scale == Vector3{1, 1, 1} &&
                           object.pivot == Vector3{};
    if (unchanged) return;
    entries.push_back(ObjectMeshPlacement{std::move(mesh), object.id, transform, Vector3{}});
  });
  return entries;
}

std::vector<SubdivisionLevelEntry> collect_subdivision_level_changes(std::span<const SceneObject> objects,
                                                                     const IdSet& object_ids, std::uint8_t level) {
  std::vector<SubdivisionLevelEntry> entries;
  for_each_object_in(objects, object_ids, [&](const SceneObject& object) {
    // Objects without faces, or already at the requested level, would gain nothing from an entry.
    if (object.mesh.faces.empty() || object.subdivision_level == level) return;
    entries.push_back(SubdivisionLevelEntry{object.id, level});
  });
  return entries;
}

// Takes each recorded position to world space, applies the operation there and brings the result
// back to the object's local space. The start positions come from the records, not from the
// meshes. One object that cannot be resolved in either direction discards the entries built so
// far.
std::expected<std::vector<VertexPositionEntry>, Uuid> collect_dragged_vertex_positions(
    std::span<const SceneObject> objects, std::span<const VertexPositionEntry> records, Vector3 pivot,
    const TransformOperation& operation) {
  std::vector<VertexPositionEntry> entries;
  entries.reserve(records.size());
  for (const VertexPositionEntry& record : records) {
    const std::optional<Vector3> world = world_position_of_object_point(objects, record.object_id, record.position);
    if (!world) return std::unexpected(record.object_id);
    const Vector3 moved = transform_point_by_operation(*world, pivot, operation);
    const std::optional<Vector3> local = object_local_position_of_world_point(objects, record.object_id, moved);
    if (!local) return std::unexpected(record.object_id);
    entries.push_back(VertexPositionEntry{record.object_id, record.vertex_id, *local});
  }
  return entries;
}

// The same scheme for whole objects: the operation starts from the recorded transform, not from
// the one the object has now, and the first error ends the run.
std::expected<std::vector<ObjectTransformEntry>, Uuid> collect_dragged_object_transforms(
    std::span<const SceneObject> objects, std::span<const ObjectTransformEntry> records, Vector3 pivot,
    const TransformOperation& operation) {
  std::vector<ObjectTransformEntry> entries;
  entries.reserve(records.size());
  for (const ObjectTransformEntry& record : records) {
    std::expected<Transform, Uuid> transform =
        apply_transform_operation(objects, record.object_id, record.transform, pivot, operation);
    if (!transform) return std::unexpected(transform.error());
    entries.push_back(ObjectTransformEntry{record.object_id, *transform});
  }
  return entries;
}

}  // namespace rulka
