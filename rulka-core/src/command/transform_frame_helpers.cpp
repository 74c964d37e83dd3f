/*
 * Shared helpers for transform code: finding the sides of a polygon ring as seen along an axis,
 * indexing and grouping vertex records by object, and converting vertex positions between an
 * object's local space and its parent's. The side search is a pair: the hit from
 * first_projected_side is the starting best for longest_projected_side.
 */
#include "rulka/core/command/transform_frame_helpers.hpp"

#include <cmath>

#include "rulka/core/geometry/affine.hpp"

namespace rulka {

namespace {

// The axis must have unit length, or the subtraction leaves part of it behind.
Vector3 projected(Vector3 side, Vector3 axis) { return side - axis * fused_dot(side, axis); }

}  // namespace

std::optional<ProjectedSide> first_projected_side(std::span<const Vector3> ring, Vector3 axis, std::size_t start) {
  const std::size_t k = ring.size();
  for (std::size_t i = start; i < k; ++i) {
    // Side i runs from corner i to the next one, and the last side returns to corner 0.
    const Vector3 side = projected(ring[(i + 1) % k] - ring[i], axis);
    if (fused_length_squared(side) > 1e-6f) return ProjectedSide{i, side};
  }
  return std::nullopt;
}

ProjectedSide longest_projected_side(std::span<const Vector3> ring, Vector3 axis, std::size_t next,
                                     ProjectedSide best) {
  const std::size_t k = ring.size();
  float best_length = fused_length_squared(best.vector);
  for (std::size_t i = next; i < k; ++i) {
    const Vector3 side = projected(ring[(i + 1) % k] - ring[i], axis);
    const float length = fused_length_squared(side);
    // On equal lengths the later side wins: in a 2 by 1 rectangle whose long sides are 0 and 2,
    // both have squared length 4 and side 2 is returned.
    if (length > 1e-6f && length >= best_length) {
      best = {i, side};
      best_length = length;
    }
  }
  return best;
}

std::size_t ObjectVertexKeyHash::operator()(const ObjectVertexKey& key) const noexcept {
  const IdHash hash;
  const std::size_t a = hash(key.object_id);
  // The two ids enter differently, so swapping them generally gives another hash.
  return a ^ (hash(key.vertex_id) + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
}

std::unordered_map<ObjectVertexKey, std::size_t, ObjectVertexKeyHash> dragged_vertex_index(
    std::span<const VertexRecord> records) {
  std::unordered_map<ObjectVertexKey, std::size_t, ObjectVertexKeyHash> index;
  // If a vertex occurs twice, its last record wins.
  for (std::size_t i = 0; i < records.size(); ++i) index[{records[i].object_id, records[i].vertex_id}] = i;
  return index;
}

void group_vertices_by_object(std::vector<VertexRecord> records, IdMap<IdSet>& groups) {
  for (const VertexRecord& record : records) groups[record.object_id].insert(record.vertex_id);
}

// Moves each record by an offset given in its object's parent space. It is all or nothing: a
// missing object or a non-finite result returns that object's id and no positions.
std::expected<std::vector<VertexRecord>, Uuid> offset_local_positions(std::span<const VertexRecord> records,
                                                                      std::span<const SceneObject> objects,
                                                                      Vector3 offset) {
  std::vector<VertexRecord> moved;
  moved.reserve(records.size());
  for (const VertexRecord& record : records) {
    const SceneObject* object = nullptr;
    for (const SceneObject& candidate : objects) {
      if (candidate.id == record.object_id) {
        object = &candidate;
        break;
      }
    }
    if (object == nullptr) return std::unexpected(record.object_id);
    const Vector3 placed = local_to_parent_point(object->transform, object->pivot, record.position);
    // ((T(p) + offset) - pivot) - position, then the inverse rotation and
    // scale about a zero pivot, then the pivot back.
    const Vector3 d = ((placed + offset) - object->pivot) - object->transform.position;
    Transform rotation_only = object->transform;
    // The position has already been taken out of d and must not be subtracted again.
    rotation_only.position = {};
    const Vector3 local = parent_to_local_point(rotation_only, Vector3{}, d) + object->pivot;
    if (!std::isfinite(local.x) || !std::isfinite(local.y) || !std::isfinite(local.z)) {
      return std::unexpected(record.object_id);
    }
    // Copying the record keeps its ids; only the position changes.
    VertexRecord result = record;
    result.position = local;
    moved.push_back(result);
  }
  return moved;
}

std::vector<Vector3> selected_vertex_parent_space_positions(std::span<const SceneObject> objects,
                                                            const SelectionState& selection) {
  std::vector<Vector3> positions;
  for (const SceneObject& object : objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    for (const Vertex& vertex : object.mesh.vertices) {
      if (!selection.vertex_ids.contains(vertex.id)) continue;
      positions.push_back(local_to_parent_point(object.transform, object.pivot, vertex.position));
    }
  }
  return positions;
}

}  // namespace rulka
