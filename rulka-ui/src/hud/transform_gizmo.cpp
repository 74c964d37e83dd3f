/*
 * Draws the transform gizmo over the viewport and turns drags of its handles into requests.
 * show_transform_gizmo takes the projected axes from the overlays, submits a widget per handle
 * through gizmo_widget, hands the response to drag_gizmo_handle and paints the handle in a colour
 * that follows from it. drag_gizmo_handle queues GizmoBegin, GizmoStep and GizmoEnd and moves
 * nothing itself. The drag in progress is read back from tools.gizmo_drag, which decides what is
 * lit or dimmed and which widget is kept alive while input is blocked.
 */
#include "rulka/ui/hud/transform_gizmo.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "internal/angles.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/handle_widgets.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

constexpr std::array<ImU32, 3> kGizmoAxisColors = {IM_COL32(242, 41, 36, 255), IM_COL32(59, 209, 87, 255),
                                                   IM_COL32(61, 122, 255, 255)};

// Packs kind, sign and axis into separate decimal places, so the two resize handles of one axis
// get different IDs: for axis 2, sign -1 adds 2 to the kind's hundreds and sign 1 adds 22.
int gizmo_key(const GizmoHandle& h) {
  return std::to_underlying(h.kind) * 100 + (h.sign + 1) * 10 + static_cast<int>(h.axis);
}

constexpr const char* kGizmoScope = "rulka_transform_gizmo";

// Computes a handle's widget ID without submitting the widget. The pushes must match the scope of
// show_transform_gizmo and then the key of gizmo_widget, from the same ID stack level, or
// KeepAliveID would name another widget.
ImGuiID gizmo_widget_id(const GizmoHandle& handle) {
  ImGui::PushID(kGizmoScope);
  ImGui::PushID(gizmo_key(handle));
  const ImGuiID id = ImGui::GetID("##handle");
  ImGui::PopID();
  ImGui::PopID();
  return id;
}

// A handle's widget; none while the gizmo takes no input, which leaves
// the handle drawn as at rest.
HandleResponse gizmo_widget(const Localizer& localizer, const GizmoHandle& handle, ImVec2 min, ImVec2 max,
                            bool interactive) {
  if (!interactive) return {};
  ImGui::PushID(gizmo_key(handle));
  const HandleResponse response = handle_widget("##handle", min, max);
  constexpr const char* kAxisNames[3] = {"X", "Y", "Z"};
  constexpr const char* kIds[4] = {"gizmo-move-axis", "gizmo-resize-axis", "gizmo-uniform-resize", "gizmo-rotate-axis"};
  const std::size_t kind = std::to_underlying(handle.kind) & 3;
  attach_handle_help(handle.kind == GizmoHandleKind::resize_uniform
                         ? tr(localizer, kIds[kind])
                         : tr_with_string(localizer, kIds[kind], "axis", kAxisNames[handle.axis % 3]));
  ImGui::PopID();
  return response;
}

}  // namespace

// Dimming wins over highlighting, and both replace the alpha of `color`. A highlighted channel
// rises by a quarter plus 31, capped before the addition so that it can't pass 255: 41 becomes 82
// and 242 becomes 255. Dimming takes 242 to 145.
ImU32 gizmo_handle_color(ImU32 color, bool highlighted, bool dimmed) {
  const unsigned r = (color >> IM_COL32_R_SHIFT) & 0xFF;
  const unsigned g = (color >> IM_COL32_G_SHIFT) & 0xFF;
  const unsigned b = (color >> IM_COL32_B_SHIFT) & 0xFF;
  if (dimmed) return IM_COL32(r * 3 / 5, g * 3 / 5, b * 3 / 5, 46);
  if (highlighted) {
    const auto lift = [](unsigned c) { return std::min(c + c / 4, 224u) + 31u; };
    return IM_COL32(lift(r), lift(g), lift(b), 255);
  }
  return color;
}

// Queues begin before step before end, so a drag that starts and moves in one frame still arrives
// in working order. Returns true also in the frame of release, so the pointer counts as captured
// until the drag has ended.
bool drag_gizmo_handle(const ToolOptions& tools, const ViewState& view, RequestQueue& requests,
                       const HandleResponse& response, const GizmoHandle& handle, ImVec2 direction,
                       float points_per_unit, const TransformFrame& frame, ImVec2 pointer_delta) {
  if (response.drag_started) {
    requests.push(request::GizmoBegin{handle, {frame.axis_x, frame.axis_y, frame.axis_z}, view.transform_center});
  }
  // The commit step recomputes each step from the drag's start and the
  // travel so far.
  if (response.dragged && (pointer_delta.x != 0.0f || pointer_delta.y != 0.0f)) {
    request::GizmoStep step;
    step.handle = handle;
    // Projects the pointer's movement on the handle's screen direction: (3, 4) along (0.6, 0.8)
    // gives 1.8 + 3.2 = 5 points, and movement straight across gives 0.
    step.travel = pointer_delta.x * direction.x + pointer_delta.y * direction.y;
    step.points_per_unit = points_per_unit;
    step.step = grid_step(tools.grid_subdivisions);
    step.snap_radians = tools.rotation_snap * kRadiansPerDegree;
    step.world = view.transform_axis == TransformAxisSpace::world;
    requests.push(step);
  }
  if (response.drag_stopped) requests.push(request::GizmoEnd{handle});
  return response.hovered || response.dragged || response.drag_stopped;
}

// Returns whether a handle holds the pointer. `hidden` removes the gizmo, while `gated` leaves it
// drawn but without widgets. It also stays away while its origin lies outside the viewport.
bool show_transform_gizmo(const ToolOptions& tools, const ViewState& view, const PanelContext& panel,
                          ImDrawList& painter, const HudRect& viewport, const ToolOverlays& overlays, bool gated,
                          bool hidden) {
  const CommandId tool = panel.document.active_tool;
  const SelectionMode mode = panel.document.selection.mode;
  const bool tool_ok = tool == CommandId::move || tool == CommandId::resize || tool == CommandId::rotate;
  const bool shown = tool_ok && view.gizmo_visible && mode != SelectionMode::paint && mode != SelectionMode::camera &&
                     overlays.gizmo_axes && overlays.gizmo_frame && !hidden &&
                     viewport.contains(ImVec2((*overlays.gizmo_axes)[0], (*overlays.gizmo_axes)[1]));
  const bool interactive = shown && !gated;
  if (!interactive) {
    // ImGui drops an active widget that is not submitted; keep the dragged
    // handle alive, and end the drag (keeping it) once the button is up.
    if (tools.gizmo_drag) {
      if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        ImGui::KeepAliveID(gizmo_widget_id(tools.gizmo_drag->handle));
      } else {
        panel.requests.push(request::GizmoEnd{});
      }
    }
    if (!shown) return false;
  }

  // Laid out as x, y pairs: the origin, then the ends of the three axes, which become offsets from
  // the origin here.
  const auto& p = *overlays.gizmo_axes;
  const ImVec2 origin(p[0], p[1]);
  const std::array<ImVec2, 3> axes = {sub(ImVec2(p[2], p[3]), origin), sub(ImVec2(p[4], p[5]), origin),
                                      sub(ImVec2(p[6], p[7]), origin)};
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  const std::optional<GizmoHandle> open =
      tools.gizmo_drag ? std::optional<GizmoHandle>(tools.gizmo_drag->handle) : std::nullopt;
  const auto color_of = [&](ImU32 base, const GizmoHandle& handle, const HandleResponse& response) {
    const bool mine = open && same_gizmo_handle(*open, handle);
    return gizmo_handle_color(base, response.hovered || response.dragged || mine, open && !mine);
  };
  const bool rings = tool == CommandId::move || tool == CommandId::rotate;
  const bool resize = tool == CommandId::move || tool == CommandId::resize;
  const bool move = tool == CommandId::move;
  // Gathered with |=, which evaluates its right side even when already true, so no handle loses
  // its requests.
  bool captured = false;

  ImGui::PushID(kGizmoScope);
  // Last frame's response decides this frame's colour; widgets come first so
  // that the painting knows them.
  if (rings) {
    for (std::uint64_t i = 0; i < 3; ++i) {
      // u and v span the plane of the ring about axis i, ordered so that u cross v points along
      // axis i in a right-handed frame. Ring 1 needs the third axis negated for this.
      ImVec2 u = i == 0 ? axes[1] : axes[0];
      ImVec2 v = i == 0 ? axes[2] : (i == 1 ? scale(axes[2], -1.0f) : axes[1]);
      // With v negated for ring 1, the grips lie midway between y and z, between x and z, and
      // between x and minus y.
      const float angle = i == 0 ? std::numbers::pi_v<float> / 4.0f : -std::numbers::pi_v<float> / 4.0f;
      const float m = std::max(length(u), length(v));
      // Both axes have shrunk to almost a point, and the scaling below would divide by nearly
      // zero.
      if (m < 0.5f) continue;
      // The longer one becomes 92 points and the shorter keeps its proportion, so the ring looks
      // tilted: lengths 40 and 20 become 92 and 46.
      u = scale(u, 92.0f / m);
      v = scale(v, 92.0f / m);
      const auto at = [&](float t) { return add(origin, add(scale(u, std::cos(t)), scale(v, std::sin(t)))); };
      const GizmoHandle handle{GizmoHandleKind::rotate, 1, i};
      const HandleResponse response = gizmo_widget(panel.localizer, handle, sub(at(angle), ImVec2(12, 12)),
                                                   add(at(angle), ImVec2(12, 12)), interactive);
      // The derivative of at() at the grip, so travel is positive toward growing angles. On a ring
      // seen face-on one radian is 92 points of arc, the scale passed below.
      const ImVec2 tangent = unit_or_raw(sub(scale(v, std::cos(angle)), scale(u, std::sin(angle))));
      captured |= drag_gizmo_handle(tools, view, panel.requests, response, handle, tangent, 92.0f,
                                    *overlays.gizmo_frame, delta);
      std::array<ImVec2, 73> ring{};
      // Steps of 5 degrees; point 72 repeats point 0 to close the ring, as the polyline is drawn
      // open.
      for (int k = 0; k <= 72; ++k)
        ring[static_cast<std::size_t>(k)] = at(2.0f * std::numbers::pi_v<float> * k / 72.0f);
      painter.AddPolyline(ring.data(), 73, faded(kGizmoAxisColors[i], 0.76f), 0, 1.5f);
      std::array<ImVec2, 13> arc{};
      // The grip is a thicker arc reaching 18 degrees to either side of the angle, in steps of 3.
      for (int k = 0; k <= 12; ++k) {
        arc[static_cast<std::size_t>(k)] =
            at(angle - std::numbers::pi_v<float> / 10.0f + std::numbers::pi_v<float> / 5.0f * k / 12.0f);
      }
      const bool hl = response.hovered || response.dragged || (open && same_gizmo_handle(*open, handle));
      painter.AddPolyline(arc.data(), 13, color_of(kGizmoAxisColors[i], handle, response), 0, hl ? 12.0f : 10.0f);
    }
  }
  for (std::uint64_t i = 0; i < 3 && (resize || move); ++i) {
    const float len = length(axes[i]);
    // An axis pointing nearly at the viewer has no usable screen direction, so it gets no handles.
    if (len < 0.5f) continue;
    const ImVec2 d = scale(axes[i], 1.0f / len);
    if (resize) {
      painter.AddLine(sub(origin, scale(d, 108.0f)), add(origin, scale(d, 108.0f)), faded(kGizmoAxisColors[i], 0.88f),
                      1.5f);
      for (const std::int8_t sign : {std::int8_t{-1}, std::int8_t{1}}) {
        const GizmoHandle handle{GizmoHandleKind::resize_axis, sign, i};
        // Both ends are dragged along the same d, so pulling the -1 handle outward by 10 points
        // gives a travel of -10; the sign in the handle tells which end it was.
        const ImVec2 at = add(origin, scale(d, 108.0f * sign));
        const HandleResponse response =
            gizmo_widget(panel.localizer, handle, sub(at, ImVec2(12, 12)), add(at, ImVec2(12, 12)), interactive);
        captured |=
            drag_gizmo_handle(tools, view, panel.requests, response, handle, d, len, *overlays.gizmo_frame, delta);
        const bool hl = response.hovered || response.dragged || (open && same_gizmo_handle(*open, handle));
        const float half = hl ? 7.5f : 6.5f;
        painter.AddRectFilled(sub(at, ImVec2(half, half)), add(at, ImVec2(half, half)),
                              color_of(kGizmoAxisColors[i], handle, response), 1.0f);
      }
    }
    if (move) {
      const GizmoHandle handle{GizmoHandleKind::move, 1, i};
      const ImVec2 tip = add(origin, scale(d, 148.0f));
      const ImVec2 back = sub(tip, scale(d, 19.0f));
      // The box covers the arrowhead with 10 points around it. For an axis pointing right from (0,
      // 0) it spans x 119 to 158 and y -10 to 10.
      const ImVec2 lo(std::min(tip.x, back.x) - 10.0f, std::min(tip.y, back.y) - 10.0f);
      const ImVec2 hi(std::max(tip.x, back.x) + 10.0f, std::max(tip.y, back.y) + 10.0f);
      const HandleResponse response = gizmo_widget(panel.localizer, handle, lo, hi, interactive);
      captured |=
          drag_gizmo_handle(tools, view, panel.requests, response, handle, d, len, *overlays.gizmo_frame, delta);
      const bool hl = response.hovered || response.dragged || (open && same_gizmo_handle(*open, handle));
      const float head = hl ? 19.0f : 17.0f;
      const ImU32 color = color_of(kGizmoAxisColors[i], handle, response);
      painter.AddLine(origin, sub(tip, scale(d, head)), color, hl ? 4.0f : 3.0f);
      paint_arrowhead(painter, tip, d, head, color);
      const char* label = i == 0 ? "X" : (i == 1 ? "Y" : "Z");
      ImFont* font = ImGui::GetFont();
      const ImVec2 size = font->CalcTextSizeA(12.0f, FLT_MAX, 0.0f, label);
      const ImVec2 at = add(tip, scale(d, 11.0f));
      painter.AddText(font, 12.0f, ImVec2(at.x - size.x / 2, at.y - size.y / 2), color, label);
    }
  }
  if (resize) {
    const GizmoHandle handle{GizmoHandleKind::resize_uniform, 1, 0};
    // The uniform handle keeps a fixed screen offset, however the axes turn. Its distance from the
    // origin, 102 times the square root of 2 or about 144.25, is passed as its points per unit,
    // and pulling up and left is positive travel.
    const ImVec2 corner = add(origin, ImVec2(-102.0f, -102.0f));
    painter.AddLine(origin, corner, faded(kHandleAccent, 143.0f / 255.0f), 1.5f);
    const HandleResponse response =
        gizmo_widget(panel.localizer, handle, sub(corner, ImVec2(13, 13)), add(corner, ImVec2(13, 13)), interactive);
    const float diagonal = 1.0f / std::numbers::sqrt2_v<float>;
    captured |= drag_gizmo_handle(tools, view, panel.requests, response, handle, ImVec2(-diagonal, -diagonal), 144.25f,
                                  *overlays.gizmo_frame, delta);
    const bool mine = open && open->kind == GizmoHandleKind::resize_uniform;
    const float half = response.hovered || mine ? 8.5f : 7.5f;
    // While another handle is dragged, hovering this one doesn't light it.
    const ImU32 color = (response.hovered && !open) || mine
                            ? kHandleHot
                            : (open ? gizmo_handle_color(kHandleAccent, false, true) : kHandleAccent);
    painter.AddRectFilled(sub(corner, ImVec2(half, half)), add(corner, ImVec2(half, half)), color, 1.0f);
  }
  ImGui::PopID();
  painter.AddCircleFilled(origin, 6.0f, IM_COL32(12, 13, 18, 174));
  painter.AddCircleFilled(origin, 3.5f, kHandleAccent);
  return captured;
}

}  // namespace rulka::ui
