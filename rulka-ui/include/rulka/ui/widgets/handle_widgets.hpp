#pragma once
// What the viewport's handles are made of: the drag-sensing widget under a
// handle, its hover text, the arrowheads and colours they are painted with,
// hit tests against segments and tips, and the plane arithmetic of screen
// points. The transform gizmo (hud/) and every tool's handles (tools/) draw
// with these. All positions are screen points.
//
// A handle's drag follows one protocol: on the frame its widget activates
// the drag starts (direction, start value), every frame it is active the
// pointer's movement is projected on the direction and accumulated, and the
// frame it deactivates it ends.
#include <imgui.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

inline constexpr ImU32 kHandleAccent = kAccentColor;  // rgb(255, 214, 51)
inline constexpr ImU32 kHandleHot = IM_COL32(255, 255, 94, 255);
// A handle tip takes the pointer this near, in points.
inline constexpr float kHandleHitRadius = 22.0f;

// Screen points as a plane.
inline ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }
inline ImVec2 sub(ImVec2 a, ImVec2 b) { return ImVec2(a.x - b.x, a.y - b.y); }
inline ImVec2 scale(ImVec2 a, float k) { return ImVec2(a.x * k, a.y * k); }
inline float dot(ImVec2 a, ImVec2 b) { return a.x * b.x + a.y * b.y; }
inline float length(ImVec2 a) { return std::hypot(a.x, a.y); }
// `a` over its length; `a` itself when that is 0.
inline ImVec2 unit_or_raw(ImVec2 a) {
  const float l = length(a);
  return l > 0.0f ? scale(a, 1.0f / l) : a;
}

// The viewport rectangle in points.
struct HudRect {
  ImVec2 min{};
  ImVec2 max{};
  bool contains(ImVec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// What a handle's widget reported this frame.
struct HandleResponse {
  bool hovered = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
};

// An invisible drag-sensing widget over min..max (at least 1 x 1).
HandleResponse handle_widget(const char* id, ImVec2 min, ImVec2 max);
// The same, a square of half-size `half` around `center`.
HandleResponse square_handle_widget(const char* id, ImVec2 center, float half);
// The hover text of the widget just made (a tooltip, or its help topic in
// help mode).
void attach_handle_help(const std::string& text);
// The pointer, or none while ImGui has no valid position.
std::optional<ImVec2> handle_pointer();

// Each channel (alpha too) times `k`, as premultiplied; ImGui takes straight
// alpha, so the colour keeps its channels and only the alpha scales.
ImU32 faded(ImU32 color, float k);
// A filled triangle with its point at `tip`, `length` back along `direction`
// and half-width 0.42 * length at its base.
void paint_arrowhead(ImDrawList& painter, ImVec2 tip, ImVec2 direction, float length, ImU32 color);

// Distance from `point` to the segment a..b; to a when the segment is
// shorter than 1e-3 (squared length at most 1e-6).
float distance_to_segment(ImVec2 point, ImVec2 a, ImVec2 b);
// Within `radius` of the segment or of b; false when both distances are NaN.
bool point_near_segment(ImVec2 a, ImVec2 b, float radius, ImVec2 point);

// The index of the handle tip nearest `pointer` among those inside the
// viewport and within `radius`; the earlier one on equal distances. A
// handle is (base x, base y, tip x, tip y).
std::optional<std::size_t> nearest_handle(const std::vector<std::array<float, 4>>& handles, const HudRect& viewport,
                                          ImVec2 pointer, float radius);

// A widget on every handle tip inside the viewport, under `scope`; only the
// hovered (nearest) one may start a drag.
struct HandleListResponse {
  std::optional<std::size_t> hovered;
  bool started = false;
  std::size_t started_index = 0;
  bool dragged = false;
  bool stopped = false;
};
HandleListResponse handle_list_widgets(const char* scope, const std::vector<std::array<float, 4>>& handles,
                                       const HudRect& viewport, const std::function<std::string(std::size_t)>& help);

// A placed tool point dragged this frame.
struct PointDrag {
  std::uint64_t index = 0;
  ImVec2 position{};
};

}  // namespace rulka::ui
