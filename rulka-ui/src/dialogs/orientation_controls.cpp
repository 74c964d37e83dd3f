#include "rulka/ui/dialogs/orientation_controls.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/hud/hud_frames.hpp"
#include "rulka/ui/panels/toolbar_popups.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

constexpr float kFocal = 3.2708528f;  // 1 / tan 17 degrees
constexpr float kEyeDistance = 4.7f;
constexpr float kCubeSide = 104.0f;
// The farthest a projected corner gets from the centre, in half widths of
// the rectangle the cube is projected into, over every yaw and pitch: the
// largest r k / (4.7 - sqrt(3 - r^2)) for a corner r off the view axis
// (r = 1.61). Projected into the whole square the cube reached past its
// frame and was cut off; it is projected into the centred square this much
// smaller, which it never leaves.
constexpr float kCubeReach = 1.2966378f;

// The rectangle the cube is projected into and picked in, as min and max.
std::array<Vector2, 2> cube_drawing_rect(ImVec2 min, ImVec2 max) {
  const float half = (max.x - min.x) * 0.5f / kCubeReach;
  const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  return {Vector2{centre.x - half, centre.y - half}, Vector2{centre.x + half, centre.y + half}};
}

struct FaceLook {
  const char* label;
  ImU32 color;
};
// By face order: front, back, right, left, top, bottom.
constexpr FaceLook kFaceLooks[6] = {
    {"viewport-view-front", IM_COL32(51, 91, 154, 255)}, {"viewport-view-back", IM_COL32(48, 62, 91, 255)},
    {"viewport-view-right", IM_COL32(132, 57, 62, 255)}, {"viewport-view-left", IM_COL32(105, 48, 55, 255)},
    {"viewport-view-top", IM_COL32(76, 83, 101, 255)},   {"viewport-view-bottom", IM_COL32(53, 57, 69, 255)},
};
constexpr std::uint8_t kFaceViews[6] = {1, 3, 2, 4, 0, 5};
// The menu's order: top, front, right, back, left, bottom = view 0 ... 5.
constexpr const char* kViewLabels[6] = {"viewport-view-top",  "viewport-view-front", "viewport-view-right",
                                        "viewport-view-back", "viewport-view-left",  "viewport-view-bottom"};
constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                               {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

}  // namespace

const std::array<Vector3, 8>& view_cube_corners() {
  static const std::array<Vector3, 8> corners = {Vector3{-1, -1, -1}, Vector3{1, -1, -1}, Vector3{1, 1, -1},
                                                 Vector3{-1, 1, -1},  Vector3{-1, -1, 1}, Vector3{1, -1, 1},
                                                 Vector3{1, 1, 1},    Vector3{-1, 1, 1}};
  return corners;
}

const std::array<CubeFace, 6>& view_cube_faces() {
  static const std::array<CubeFace, 6> faces = {
      CubeFace{{4, 5, 6, 7}, Vector3{0, 0, 1}, kFaceViews[0], 0},
      CubeFace{{1, 0, 3, 2}, Vector3{0, 0, -1}, kFaceViews[1], 1},
      CubeFace{{5, 1, 2, 6}, Vector3{1, 0, 0}, kFaceViews[2], 2},
      CubeFace{{0, 4, 7, 3}, Vector3{-1, 0, 0}, kFaceViews[3], 3},
      CubeFace{{7, 6, 2, 3}, Vector3{0, 1, 0}, kFaceViews[4], 4},
      CubeFace{{0, 1, 5, 4}, Vector3{0, -1, 0}, kFaceViews[5], 5},
  };
  return faces;
}

std::optional<std::uint8_t> view_cube_ray_face(Vector3 eye, Vector3 direction) {
  struct Plane {
    int axis;
    float value;
    std::uint8_t view;
  };
  // Right, left, top, bottom, front, back.
  constexpr Plane kPlanes[6] = {{0, 1.0f, 2}, {0, -1.0f, 4}, {1, 1.0f, 0}, {1, -1.0f, 5}, {2, 1.0f, 1}, {2, -1.0f, 3}};
  const auto component = [](Vector3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
  std::optional<std::uint8_t> best;
  float best_t = 0.0f;
  for (const Plane& plane : kPlanes) {
    const float d = component(direction, plane.axis);
    if (!(std::fabs(d) > 1e-6f)) continue;
    const float t = (plane.value - component(eye, plane.axis)) / d;
    if (!(t > 0.0f)) continue;
    const Vector3 hit{eye.x + t * direction.x, eye.y + t * direction.y, eye.z + t * direction.z};
    bool inside = true;
    for (int other = 0; other < 3; ++other) {
      if (other != plane.axis && !(std::fabs(component(hit, other)) <= 1.0001f)) inside = false;
    }
    if (!inside) continue;
    if (!best || t < best_t) {
      best = plane.view;
      best_t = t;
    }
  }
  return best;
}

std::optional<std::uint8_t> pick_view_cube_face(Vector2 min, Vector2 max, Vector2 pointer, float yaw, float pitch) {
  const float u = ((pointer.x - min.x) / (max.x - min.x) * 2.0f - 1.0f) / kFocal;
  const float v = (1.0f - (pointer.y - min.y) / (max.y - min.y) * 2.0f) / kFocal;
  const float length = std::sqrt(u * u + v * v + 1.0f);
  Vector3 d{0.0f, 0.0f, 0.0f};
  if (length > 1.1920929e-7f) d = Vector3{u / length, v / length, -1.0f / length};
  const float ca = std::cos(yaw);
  const float sa = std::sin(yaw);
  const float cb = std::cos(pitch);
  const float sb = std::sin(pitch);
  const Vector3 eye{-kEyeDistance * cb * sa, kEyeDistance * sb, kEyeDistance * cb * ca};
  const float y = cb * d.y + sb * d.z;
  const float q = cb * d.z - sb * d.y;
  const Vector3 direction{ca * d.x - sa * q, y, sa * d.x + ca * q};
  return view_cube_ray_face(eye, direction);
}

namespace {
// Paints the cube into a 104 x 104 square that senses clicks and drags.
ItemResponse paint_view_cube(float yaw, float pitch, const Localizer& localizer) {
  const bool clicked =
      ImGui::InvisibleButton("rulka_view_cube", ImVec2(kCubeSide, kCubeSide), ImGuiButtonFlags_MouseButtonLeft);
  ItemResponse response = last_item_response(clicked);
  const auto [min, max] = cube_drawing_rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  const std::array<Vector2, 8> screen = rotate_view_cube(view_cube_corners(), min, max, yaw, pitch);
  std::vector<VisibleCubeFace> visible = collect_visible_cube_faces(view_cube_faces(), yaw, pitch, view_cube_corners());
  std::stable_sort(visible.begin(), visible.end(),
                   [](const VisibleCubeFace& a, const VisibleCubeFace& b) { return a.depth < b.depth; });
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  for (const VisibleCubeFace& face : visible) {
    ImVec2 quad[4];
    ImVec2 centre(0.0f, 0.0f);
    for (int k = 0; k < 4; ++k) {
      const Vector2 p = screen[face.corners[static_cast<std::size_t>(k)]];
      quad[k] = ImVec2(p.x, p.y);
      centre.x += p.x * 0.25f;
      centre.y += p.y * 0.25f;
    }
    const FaceLook& look = kFaceLooks[face.color];
    draw.AddConvexPolyFilled(quad, 4, look.color);
    const std::string label = tr(localizer, look.label);
    const ImVec2 extent = font->CalcTextSizeA(8.0f, FLT_MAX, 0.0f, label.c_str());
    draw.AddText(font, 8.0f, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f),
                 IM_COL32(218, 224, 235, 255), label.c_str());
  }
  for (const auto& edge : kEdges) {
    const Vector2 a = screen[static_cast<std::size_t>(edge[0])];
    const Vector2 b = screen[static_cast<std::size_t>(edge[1])];
    draw.AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), IM_COL32(178, 187, 204, 255), 1.0f);
  }
  return response;
}

// One line per view, top to bottom order; a click asks for that view.
void show_view_menu(bool& isometric, const Localizer& localizer, ViewCommand& view_request) {
  for (std::uint8_t view = 0; view < 6; ++view) {
    ImGui::PushID(view);
    if (ImGui::Selectable(tr(localizer, kViewLabels[view]).c_str())) {
      isometric = true;
      view_request = static_cast<ViewCommand>(view);
      ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
  }
}
}  // namespace

void show_orientation_cube(ViewState& view, const Localizer& localizer, const OrientationInputs& inputs,
                           ViewCommand& view_request, std::array<float, 2>& orbit) {
  const ItemResponse raw = paint_view_cube(inputs.yaw, inputs.pitch, localizer);
  // In help mode the label map makes the cube a target of "viewCube".
  const ItemResponse cube = attach_hover_help(raw, tr(localizer, "viewport-orientation"));
  // The menu's own padding: the overlay it opens from has none.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 8.0f));
  const bool menu = ImGui::BeginPopupContextItem("rulka_view_menu");
  ImGui::PopStyleVar();
  if (menu) {
    show_view_menu(view.isometric_projection, localizer, view_request);
    ImGui::EndPopup();
  }
  if (inputs.view_locked || !cube.enabled) return;
  const ImGuiIO& io = ImGui::GetIO();
  if (cube.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    orbit = {io.MouseDelta.x * 2.0f, io.MouseDelta.y * -2.0f};
    return;
  }
  // A press that became a drag is no click, even ending where it began.
  const bool dragged_before = io.MouseDragMaxDistanceSqr[0] >= io.MouseDragThreshold * io.MouseDragThreshold;
  if ((cube.clicked && !dragged_before) || cube.activated_by_keyboard) {
    const auto [min, max] = cube_drawing_rect(ImVec2(cube.min_x, cube.min_y), ImVec2(cube.max_x, cube.max_y));
    const std::optional<std::uint8_t> face =
        pick_view_cube_face(min, max, Vector2{io.MousePos.x, io.MousePos.y}, inputs.yaw, inputs.pitch);
    if (face) {
      view.isometric_projection = true;
      view_request = static_cast<ViewCommand>(*face);  // the cube numbers its faces as the views
    }
  }
}

namespace {
// The area's body: the view-lock column (lock, look at the selection, look
// at the centre) left of the framed cube.
void show_orientation_controls(ViewState& view, const PanelContext& panel, const OrientationInputs& inputs,
                               ViewCommand& view_request, std::array<float, 2>& orbit) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginGroup();
  show_view_lock_row(panel.document, view.view_locked, panel.localizer, view_request);
  ImGui::EndGroup();
  ImGui::SameLine();
  // The standard HUD frame: fill (41, 46, 51, 199), white stroke at alpha
  // 31, margin 6, rounding 10.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(41, 46, 51, 199));
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(255, 255, 255, 31));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0f, 6.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
  const float side = kCubeSide + 12.0f;
  const bool open = ImGui::BeginChild(
      "rulka_view_cube_frame", ImVec2(side, side), true,
      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (open) show_orientation_cube(view, panel.localizer, inputs, view_request, orbit);
  ImGui::EndChild();
  ImGui::PopStyleVar();
}
}  // namespace

void show_orientation_area(ViewState& view, const PanelContext& panel, const std::array<float, 4>& viewport,
                           const ScreenRect& place, float yaw, float pitch, ViewCommand& view_request,
                           std::array<float, 2>& drag_delta) {
  std::array<float, 2> orbit{};
  HudArea area;
  area.id = "rulka_orientation_controls";
  area.position = place.min;
  area.constraint = ScreenRect{ImVec2(viewport[0], viewport[1]), ImVec2(viewport[2], viewport[3])};
  area.size = ImVec2(168.0f, 116.0f);
  // 168 x 116 holds the column, 8 points and the framed cube (104 + 2 x 6)
  // exactly: a frame of the area's own would push the cube's out of it.
  begin_hud_area(area, HudFrameStyle::bare);
  show_orientation_controls(view, panel, OrientationInputs{yaw, pitch, view.view_locked}, view_request, orbit);
  (void)end_hud_area();
  // The shell orbits by a pointer drag in points: the request's y is up.
  if (orbit[0] != 0.0f || orbit[1] != 0.0f) drag_delta = {orbit[0], -orbit[1]};
}

}  // namespace rulka::ui
