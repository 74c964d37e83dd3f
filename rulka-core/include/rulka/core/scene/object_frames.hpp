#pragma once
// World-space frames and directions derived from objects and faces: the
// gizmo frame, Align to Face and the extrude handle build on these.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/geometry/frames.hpp"

namespace rulka {

// The images of the local unit axes minus the image of the origin,
// normalised; nothing when the object cannot be placed or an axis
// degenerates (a zero scale component).
std::optional<Axes3> object_world_axes(std::span<const SceneObject> objects, const Uuid& object_id);

// The world positions of the listed vertices of `object` (looked up in its
// mesh), placed through the chain of the object with its id in `objects`.
// Nothing when an id has no vertex or the object cannot be placed.
std::optional<std::vector<Vector3>> world_positions_of_vertices(std::span<const SceneObject> objects,
                                                                const SceneObject& object,
                                                                std::span<const Uuid> vertex_ids);

struct FaceFrame {
  Vector3 centroid{};
  Vector3 normal{};  // unit, pointing away from the object's centre
  Vector3 axis{};    // unit, in the face plane, along its longest side
  friend constexpr bool operator==(const FaceFrame&, const FaceFrame&) = default;
};

// The world frame of one face. The normal is the face's polygon normal,
// turned away from the mean of all the object's world vertices; the axis is
// the longest side (the later of equal sides) made perpendicular to it.
// Nothing for a missing object or face, a corner without position, fewer
// than 3 corners, no normal, or a degenerate axis.
std::optional<FaceFrame> face_world_frame(std::span<const SceneObject> objects, const Uuid& object_id,
                                          const Uuid& face_id);

// The normalised sum of per-vertex extrude directions; nothing when the sum
// degenerates. Summed in ascending vertex id order so the result does not
// depend on the map's iteration order.
std::optional<Vector3> average_extrude_direction(const IdMap<Vector3>& vertex_directions);

}  // namespace rulka
