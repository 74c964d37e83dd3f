#pragma once
// Builders of the entry lists of one edit kind for commands that change
// several objects at once. Each walks `objects` in list order, visits the
// objects whose id is in `object_ids` and gives at most one entry per
// object; an empty list means there is nothing to commit. Builders only
// read. An object maps a mesh point p into its parent's space as
// R(S * (p - pivot)) + pivot + position (rulka/core/geometry/affine.hpp).
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/geometry/transform_operation.hpp"

namespace rulka {

// The faces of each object in `face_ids` turned over; objects with none of
// them are left out.
std::vector<ObjectMeshEntry> collect_flipped_meshes(std::span<const SceneObject> objects, const IdSet& object_ids,
                                                    const IdSet& face_ids);

// Each object's mesh without the faces in `face_ids` (and the vertices no
// remaining face uses); objects with none of them are left out.
std::vector<ObjectMeshEntry> collect_meshes_without_selected_faces(std::span<const SceneObject> objects,
                                                                   const IdSet& object_ids, const IdSet& face_ids);

// Every object's transform moved by `offset`.
std::vector<ObjectTransformEntry> collect_offset_transforms(std::span<const SceneObject> objects,
                                                            const IdSet& object_ids, Vector3 offset);

// The angle about `axis` (0 X, 1 Y, anything else Z) becomes
// fmod(angle + 1.5707964, 6.2831855) in 32-bit floats: four turns from 0
// give exactly 0 again, and a negative sum stays negative.
std::vector<ObjectTransformEntry> collect_quarter_turn_transforms(std::span<const SceneObject> objects,
                                                                  const IdSet& object_ids, std::uint8_t axis);
float quarter_turn_angle(float angle);

// Center Origin (`base` false) and Base Origin (`base` true): the mesh moves
// so its bounding-box centre (with `base`, the centre of its bottom) is the
// origin, the pivot becomes zero and the position takes up the difference,
// so the object stays where it is whatever its pivot, rotation and scale.
// Objects without vertices, or already centred within 1e-3, are left out.
std::vector<ObjectMeshPlacement> collect_recentred_objects(std::span<const SceneObject> objects,
                                                           const IdSet& object_ids, bool base);

// Reset Origin: the rotation, scale and pivot are baked into the mesh, and
// the origin moves to the mean of the object's vertices in `affected` (the
// parent's origin when it has none there). Objects that would not change
// are left out.
std::vector<ObjectMeshPlacement> collect_reset_origin_objects(std::span<const SceneObject> objects,
                                                              const IdSet& object_ids, const IdMap<IdSet>& affected);

// `level` for every object with faces whose level differs.
std::vector<SubdivisionLevelEntry> collect_subdivision_level_changes(std::span<const SceneObject> objects,
                                                                     const IdSet& object_ids, std::uint8_t level);

// Each record's vertex moved in world space by the operation about `pivot`
// and carried back into its object's space. Fails with the object id of the
// first record that cannot be placed (missing object or ancestor, zero
// scale); no partial list.
[[nodiscard]] std::expected<std::vector<VertexPositionEntry>, Uuid> collect_dragged_vertex_positions(
    std::span<const SceneObject> objects, std::span<const VertexPositionEntry> records, Vector3 pivot,
    const TransformOperation& operation);

// Each record's object transform (from the record's start transform) after
// the operation about `pivot`. Fails like the vertex form.
[[nodiscard]] std::expected<std::vector<ObjectTransformEntry>, Uuid> collect_dragged_object_transforms(
    std::span<const SceneObject> objects, std::span<const ObjectTransformEntry> records, Vector3 pivot,
    const TransformOperation& operation);

}  // namespace rulka
