#pragma once
// The framed areas over the viewport and where they go. Every floating panel
// of the heads-up display is opened through `begin_hud_area` with one of the
// four frame styles, so they share one look; the placement of the fixed
// areas is one pure function (`hud_layout`) that drawing and pointer tests
// both read.
//
//   const HudLayout layout = hud_layout(viewport, {.studio = true, .scene_cameras = 2});
//   begin_hud_area(HudArea{"rulka_scene_camera_control", layout.scene_camera_control.min},
//   HudFrameStyle::camera_control);
//   ...
//   const ScreenRect drawn = end_hud_area();
#include <imgui.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

// `value`, or `fallback` when it is NaN or infinite.
inline float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// The four looks of a HUD area, and `bare` for an area whose content brings
// its own frame (the orientation controls: the cube's frame fills its height).
enum class HudFrameStyle : std::uint8_t { standard, camera_control, help_overlay, tool_options, bare };

// Colours are ImGui's straight-alpha form.
struct HudFrameLook {
  ImU32 fill = 0;
  ImU32 stroke = 0;  // 1 point wide
  float margin = 0.0f;
  float rounding = 0.0f;
  bool shadow = false;  // offset (0, 5), blur 14, black at alpha 100
};
HudFrameLook hud_frame_look(HudFrameStyle style);

// A prepared area: a top-level window kept inside `constraint` (the viewport).
struct HudArea {
  std::string id;
  ImVec2 position{};  // where the pivot goes
  ImVec2 pivot{};     // 0..1 of the area's size
  ScreenRect constraint{};
  std::optional<ImVec2> size;  // fixed outer size; by content otherwise
};

// Top-left corner of an area of `size` whose pivot goes to `position`, moved
// inside `constraint` where it fits (towards the constraint's top-left where
// it does not).
ImVec2 constrained_top_left(ImVec2 position, ImVec2 pivot, ImVec2 size, const ScreenRect& constraint);

// Opens the area with the style's frame, its content's opacity multiplied by
// `opacity` and clipped to the constraint; disabled content stops reacting.
// Always pair with `end_hud_area`, which returns the area's rectangle.
void begin_hud_area(const HudArea& area, HudFrameStyle style, float opacity = 1.0f, bool enabled = true);
ScreenRect end_hud_area();

// Placement of the fixed areas of a viewport (all in GUI points). The
// controls bar stands at the top right and the orientation controls, the
// camera control and the history row in a column below it at the right.
// Where the viewport is too narrow for them, in this order: the bar's
// buttons wrap into two lines; the camera control moves from beside the
// orientation controls to below the history row; an area wider than the
// viewport is left out. The scene node HUD fills the right side between
// that column and the rows along the bottom.
struct HudLayoutInputs {
  bool studio = false;            // the studio view widens the controls bar
  std::size_t scene_cameras = 0;  // two or more add the camera chooser
  bool timeline_open = false;
  bool scene_node = false;  // the active object has a camera or light and the mode is not paint
  // The top of the rows along the bottom, the timeline's included; none: a
  // line of rows above the bottom edge.
  std::optional<float> rows_top;
  float history_width = 84.0f;  // the undo and redo buttons in their frame
};
struct HudLayout {
  std::optional<ScreenRect> viewport_controls;
  bool controls_wrapped = false;  // the bar's buttons in two lines
  std::optional<ScreenRect> scene_camera_control;
  std::optional<ScreenRect> orientation_controls;
  std::optional<ScreenRect> history_controls;
  std::optional<ScreenRect> scene_node_hud;  // none when not wanted or when its bottom is not below its top
  // The bottom of the bar and the column at the right, and 12 points more:
  // the rows along the bottom stand no higher.
  float rows_ceiling = 0.0f;
};
HudLayout hud_layout(const ScreenRect& viewport, const HudLayoutInputs& inputs);

// Where the viewport info panel of `size` goes: the first of the top-left
// corner beside the controls bar, below the bar beside the right column,
// and below that column, that keeps 8 points from the bar and the column,
// meets none of the areas `beside` (the node or paint HUD at the right)
// and ends 12 points above `floor` (the rows along the bottom, or the tool
// options area over them); none when it fits in none of them, and the
// panel is left out.
std::optional<ImVec2> viewport_info_place(const ScreenRect& viewport, const HudLayout& layout, ImVec2 size, float floor,
                                          std::span<const ScreenRect> beside = {});

// Width of the viewport info panel from its measured texts: the status line
// and the selection summary (at 12 points) and the four chips (at 11).
float viewport_info_width(float status_width, float summary_width, std::span<const float, 4> chip_widths,
                          const ScreenRect& viewport);

// Bottom-left corner of one of the tool options areas during the slide: `k`
// is 0 settled, 1 fully down; `last_height` the area's height last frame (0
// the first time); `rows_top` the top of the rows along the bottom, which
// it stands 20 points above when settled. The area is then kept inside the
// viewport.
ImVec2 tool_options_anchor(const ScreenRect& viewport, float k, float last_height, float rows_top);

}  // namespace rulka::ui
