#pragma once
// What the tools' handle placements share: world points on the screen
// through the last frame's camera, the model units a pixel of drag makes,
// and the geometry of the selection they stand on. Positions are surface
// pixels until `to_points` turns them into interface points.
//
// "The selected face" of a tool is the active face when it is selected,
// else the first selected face in mesh order: never a hash set's order.
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

// `world` on the window surface, in pixels.
Vector2 to_screen(Vector3 world, const HandleView& view);
// Surface pixels as interface points, and a segment of two such points.
std::array<float, 2> to_points(Vector2 pixels, const HandleView& view);
std::array<float, 4> segment_points(Vector2 base, Vector2 tip, const HandleView& view);
// Model units per surface pixel from the orbit camera whatever view is
// shown: the isometric height over the rectangle's height, else distance / 500.
float drag_scale_per_pixel(const HandleView& view);
// The same per interface point.
float drag_scale_per_point(const HandleView& view);
// The handles of a tool with one arrow from `base` to `tip` (world).
ToolHandles arrow_handles(Vector3 base, Vector3 tip, const HandleView& view);

Vector3 unit_or_zero(Vector3 v);
// The first object of the model with `id`, and the selection's primary object.
const SceneObject* first_object_with_id(const ProjectModel& model, const Uuid& id);
const SceneObject* primary_object(const ProjectModel& model, const SelectionState& selection);
// The face normal from its first three corners, turned away from the
// centroid of all the mesh's vertex positions.
std::optional<Vector3> outward_normal(std::span<const Vector3> corners, const Mesh& mesh);
// A local direction in the world, of unit length; nothing when the object
// cannot be placed or the direction vanishes.
std::optional<Vector3> world_direction(Vector3 local, const SceneObject& object, const ObjectIndex& index);
// The selected face of `faces`.
const Face* first_selected_face(std::span<const Face> faces, const SelectionState& selection);
// The selected face of the primary object in face mode as an arrow: origin
// the world centroid of its corners, tip max(1.25 scale, 0.55) along its
// outward normal. Nothing outside face mode, without a primary object or
// face, with an unknown corner, or with a degenerate normal.
std::optional<std::pair<Vector3, Vector3>> active_face_normal_handle(std::span<const SceneObject> objects,
                                                                     const SelectionState& selection,
                                                                     float handle_scale);
// Local points in the world; nothing as soon as one cannot be placed.
std::optional<std::vector<Vector3>> to_world(std::span<const Vector3> points, const SceneObject& object,
                                             const ObjectIndex& index);

}  // namespace rulka::ui
