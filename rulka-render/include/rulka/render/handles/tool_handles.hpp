#pragma once
// Where the active modelling tool's handle lies on the screen: the arc's
// arrow, inset outlines and spokes, cut
// and lathe guide points and the transform gizmo's axes.
// Positions are surface pixels; the drag scale turns pointer pixels into
// model units. Each operation reads the document's objects and its own
// selection (not the renderer's copy) and the renderer's camera and display
// triangles; with no drawn triangle at all only the lathe points are shown.
//
// "The selected face" of a tool is the active face when it is selected,
// else the first selected face in mesh order: never a hash set's order.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {

struct GizmoAxes {
  Vector2 origin{};
  std::array<Vector2, 3> axis_offsets{};  // x, y, z, relative to origin
};

std::optional<std::vector<Vector2>> project_cut_points(const ViewportRenderer& renderer, const ProjectModel& model,
                                                       const ViewportRect& rect, const Uuid& target,
                                                       std::span<const Vector3> points);
std::vector<Vector2> project_lathe_profile_points(const ViewportRenderer& renderer, const ViewportRect& rect,
                                                  std::span<const Vector3> world_points);
std::optional<GizmoAxes> project_gizmo_axes(const ViewportRenderer& renderer, const ViewportRect& rect, Vector3 origin,
                                            const std::array<Vector3, 3>& axes);

}  // namespace rulka::render
