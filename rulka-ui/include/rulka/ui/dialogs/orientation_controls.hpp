#pragma once
// The orientation cube at the viewport's top right: a small shaded cube that
// shows the camera's yaw and pitch. Dragging it orbits the camera; a click on
// a face, or a line of its context menu, turns the camera to that side and
// switches to the isometric projection. The camera change itself is the
// shell's, from the view request and the orbit request written here.
#include <array>
#include <cstdint>
#include <optional>

#include "rulka/base/vector.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/ui_choices.hpp"
#include "rulka/ui/base/view_cube.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct PanelContext;
struct ViewState;

// Corners of [-1, 1]^3 and the six faces (front, back, right, left, top,
// bottom), each tagged with its view index.
const std::array<Vector3, 8>& view_cube_corners();
const std::array<CubeFace, 6>& view_cube_faces();

// The first face plane a ray from `eye` along `direction` meets (tested in
// the order right, left, top, bottom, front, back; an equal distance keeps
// the earlier plane); its view index.
std::optional<std::uint8_t> view_cube_ray_face(Vector3 eye, Vector3 direction);
// The face under `pointer` in the cube's square [min, max] for the camera's
// yaw and pitch (radians).
std::optional<std::uint8_t> pick_view_cube_face(Vector2 min, Vector2 max, Vector2 pointer, float yaw, float pitch);

struct OrientationInputs {
  float yaw = 0.0f;
  float pitch = 0.0f;
  bool view_locked = false;
};
// The cube with its help, context menu, orbit and pick; a chosen side sets
// the view's isometric projection.
void show_orientation_cube(ViewState& view, const Localizer& localizer, const OrientationInputs& inputs,
                           ViewCommand& view_request, std::array<float, 2>& orbit);
// The HUD area `rulka_orientation_controls`, 168 x 116 points at `place`
// (hud_layout), holding the controls. A cube drag is handed on as the
// shell's orbit drag (points, y down) in `drag_delta`.
void show_orientation_area(ViewState& view, const PanelContext& panel, const std::array<float, 4>& viewport,
                           const ScreenRect& place, float yaw, float pitch, ViewCommand& view_request,
                           std::array<float, 2>& drag_delta);

}  // namespace rulka::ui
