#include "rulka/core/scene/world_placement.hpp"

#include <cmath>

#include "rulka/core/geometry/euler_decomposition.hpp"

namespace rulka {
namespace {

bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

Vector3 chain_point_to_world(const ParentChain& chain, Vector3 local_point) {
  Vector3 p = local_point;
  for (const SceneObject* object : chain) p = local_to_parent_point(object->transform, object->pivot, p);
  return p;
}

Vector3 chain_direction_to_world(const ParentChain& chain, Vector3 local_direction) {
  Vector3 d = local_direction;
  for (const SceneObject* object : chain) d = local_to_parent_direction(object->transform, d);
  return d;
}

std::optional<Vector3> chain_world_to_local(const ParentChain& chain, Vector3 world_point) {
  Vector3 p = world_point;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    p = parent_to_local_point((*it)->transform, (*it)->pivot, p);
  }
  if (!finite(p)) return std::nullopt;
  return p;
}

Affine3 chain_world_matrix(const ParentChain& chain) {
  Affine3 m;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    m = m * local_transform_matrix((*it)->transform, (*it)->pivot);
  }
  return m;
}

std::optional<Vector3> world_position_of_object_point(std::span<const SceneObject> objects, const Uuid& object_id,
                                                      Vector3 local_point) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  return chain_point_to_world(*chain, local_point);
}

std::optional<Vector3> object_local_position_of_world_point(std::span<const SceneObject> objects,
                                                            const Uuid& object_id, Vector3 world_point) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  return chain_world_to_local(*chain, world_point);
}

std::optional<Affine3> object_world_matrix(std::span<const SceneObject> objects, const Uuid& object_id) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  return chain_world_matrix(*chain);
}

std::optional<Transform> world_transform_to_parent_local(std::span<const SceneObject> objects,
                                                         const SceneObject& object, const Affine3& world,
                                                         const std::optional<EulerRotation>& reference) {
  Affine3 local = world;
  if (object.parent_id) {
    const auto parent = object_world_matrix(objects, *object.parent_id);
    if (!parent) return std::nullopt;
    const auto relative = relative_to_parent(*parent, world);
    if (!relative) return std::nullopt;
    local = *relative;
  }
  return decompose_local_matrix(local, object.pivot, reference);
}

std::optional<Vector3> object_pivot_world_position(std::span<const SceneObject> objects, const Uuid& object_id) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  return chain_point_to_world(*chain, chain->front()->pivot);
}

std::optional<Vector3> pivot_offset_in_world(std::span<const SceneObject> objects, const Uuid& object_id,
                                             Vector3 pivot, Vector3 reference_point, Vector3 offset) {
  const auto world = world_position_of_object_point(objects, object_id, pivot + offset);
  if (!world) return std::nullopt;
  return *world - reference_point;
}

std::optional<Vector3> transform_object_point_to_world(Vector3 point, const SceneObject& object,
                                                       const ObjectIndex& index) {
  const auto chain = resolve_parent_chain_of(index, object);
  if (!chain) return std::nullopt;
  return chain_point_to_world(*chain, point);
}

std::optional<Vector3> transform_object_vector_to_world(Vector3 direction, const SceneObject& object,
                                                        const ObjectIndex& index) {
  const auto chain = resolve_parent_chain_of(index, object);
  if (!chain) return std::nullopt;
  return chain_direction_to_world(*chain, direction);
}

std::optional<IdMap<Vector3>> index_world_vertex_positions(std::span<const Vertex> vertices,
                                                           const SceneObject& object, const ObjectIndex& index) {
  const auto chain = resolve_parent_chain_of(index, object);
  if (!chain) return std::nullopt;
  IdMap<Vector3> positions;
  positions.reserve(vertices.size());
  for (const Vertex& vertex : vertices) {
    positions.insert_or_assign(vertex.id, chain_point_to_world(*chain, vertex.position));
  }
  return positions;
}

std::optional<std::vector<Vector3>> world_positions_of_vertex_ids(std::span<const Uuid> ids,
                                                                  const IdMap<Vector3>& table,
                                                                  std::span<const SceneObject> objects,
                                                                  const Uuid& object_id) {
  std::vector<Vector3> world;
  world.reserve(ids.size());
  for (const Uuid& id : ids) {
    const auto local = table.find(id);
    if (local == table.end()) return std::nullopt;
    const auto placed = world_position_of_object_point(objects, object_id, local->second);
    if (!placed) return std::nullopt;
    world.push_back(*placed);
  }
  return world;
}

}  // namespace rulka
