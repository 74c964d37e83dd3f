#pragma once
// Placing object-space points, directions and matrices in the world through
// the parent chain (see parent_chain.hpp for cycles and missing parents),
// and the way back. Each object's own step is local_to_parent_point
// (affine.hpp). Every function is pure; none writes to the document.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/scene/parent_chain.hpp"

namespace rulka {

// Building blocks for callers that map many points: resolve the chain once.
Vector3 chain_point_to_world(const ParentChain& chain, Vector3 local_point);
Vector3 chain_direction_to_world(const ParentChain& chain, Vector3 local_direction);
// Nothing when the result is not finite: a zero scale on the chain cannot be
// undone, and an infinite or NaN point must not pass for a position.
std::optional<Vector3> chain_world_to_local(const ParentChain& chain, Vector3 world_point);
// L(farthest) ... L(parent) L(object).
Affine3 chain_world_matrix(const ParentChain& chain);

// The world matrix of every object at once, entry i for objects[i]: one
// pass that places each parent before its children and reuses its matrix,
// so the cost is linear in the objects however deep the hierarchy (walking
// each object's chain apart is quadratic in the depth). Iterative, so no
// depth exhausts the stack. Nothing where an ancestor is missing. Equal to
// object_world_matrix bit for bit, except for objects on a parent cycle
// longer than 32, which are the same product grouped otherwise (equal up to
// rounding). An object whose id an earlier object already has is placed by
// its own chain walk.
std::vector<std::optional<Affine3>> world_matrices_of_objects(std::span<const SceneObject> objects);

// Nothing when the object or an ancestor is missing.
std::optional<Vector3> world_position_of_object_point(std::span<const SceneObject> objects, const Uuid& object_id,
                                                      Vector3 local_point);
// Nothing also when the point cannot be expressed locally (zero scale).
std::optional<Vector3> object_local_position_of_world_point(std::span<const SceneObject> objects, const Uuid& object_id,
                                                            Vector3 world_point);
std::optional<Affine3> object_world_matrix(std::span<const SceneObject> objects, const Uuid& object_id);

// The Transform that gives `object` (with the parent it has now) the world
// placement `world`: with a parent, relative to the parent's world matrix,
// then decomposed about the object's pivot (decompose_local_matrix). Nothing
// when the parent cannot be placed or inverted, or the decomposition fails.
std::optional<Transform> world_transform_to_parent_local(std::span<const SceneObject> objects,
                                                         const SceneObject& object, const Affine3& world,
                                                         const std::optional<EulerRotation>& reference);

// The object's pivot in the world.
std::optional<Vector3> object_pivot_world_position(std::span<const SceneObject> objects, const Uuid& object_id);
// World position of (pivot + offset) minus `reference_point`.
std::optional<Vector3> pivot_offset_in_world(std::span<const SceneObject> objects, const Uuid& object_id, Vector3 pivot,
                                             Vector3 reference_point, Vector3 offset);

// The renderer's forms, through an object index.
std::optional<Vector3> transform_object_point_to_world(Vector3 point, const SceneObject& object,
                                                       const ObjectIndex& index);
// Scale and rotation only, no pivot or position; not normalised.
std::optional<Vector3> transform_object_vector_to_world(Vector3 direction, const SceneObject& object,
                                                        const ObjectIndex& index);
// Vertex id -> world position (a later vertex of the same id wins).
std::optional<IdMap<Vector3>> index_world_vertex_positions(std::span<const Vertex> vertices, const SceneObject& object,
                                                           const ObjectIndex& index);

// The world position of every id's local position, placed through the
// object's parent chain; nothing at the first id without a position or when
// the object cannot be placed.
std::optional<std::vector<Vector3>> world_positions_of_vertex_ids(std::span<const Uuid> ids,
                                                                  const IdMap<Vector3>& table,
                                                                  std::span<const SceneObject> objects,
                                                                  const Uuid& object_id);

}  // namespace rulka
