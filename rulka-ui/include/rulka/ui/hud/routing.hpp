#pragma once
// Who owns the pointer over the viewport: the overlays (tool options, node
// HUD, bars, paint HUD, timeline) or the 3D view; and the selection
// gestures (drag path, lasso, box) and paint strokes it draws there. Nothing
// here changes the document; the shell picks from what the frame reports.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/core/command/paint_at_pick.hpp"
#include "rulka/ui/base/frame_keys.hpp"
#include "rulka/ui/base/ui_choices.hpp"
#include "rulka/ui/hud/transform_gizmo.hpp"
#include "rulka/ui/hud/viewport_rows.hpp"
#include "rulka/ui/state/frame_records.hpp"
#include "rulka/ui/widgets/handle_widgets.hpp"
#include "rulka/ui/widgets/hud_area.hpp"

namespace rulka::ui {

struct UiState;
struct SelectionGesture;

// Where the frame's overlay areas go in a viewport: the fixed areas at the
// top and right (hud_layout) and the rows along the bottom, which stand
// over the timeline while it is in (`timeline_slide`, 0 to 164 points of
// it showing) and no higher than the column at the right.
struct ViewportHudPlan {
  HudLayout layout;
  std::optional<ScreenRect> paint_hud;   // below the column, above the rows (paint_hud_place)
  std::array<float, 4> rows_viewport{};  // the viewport, its bottom raised over the timeline
  BottomRowPlaces rows;
  float rows_top = 0.0f;  // the top of the rows, or of the timeline where no row stands
};
ViewportHudPlan plan_viewport_hud(const HudRect& viewport, HudLayoutInputs inputs, float timeline_slide,
                                  PaintScope paint_scope = PaintScope::object);
// The same for the interface's state (the studio view, the scene cameras,
// the timeline and the active object).
ViewportHudPlan plan_viewport_hud(const UiState& ui, const HudRect& viewport, float timeline_slide);

// The fixed overlay regions of a viewport, as the pointer tests see them.
struct HudRegions {
  HudRect viewport;
  std::optional<HudRect> tool_options;
  std::optional<HudRect> node_hud;  // when the active object has a camera or light, not in paint mode
  std::vector<HudRect> areas;       // the controls bar, the orientation and camera controls, the history row
  std::optional<HudRect> paint_hud;
  float strip_top = 0.0f;  // the rows along the bottom and the timeline under them
  bool paint_mode = false;
  bool timeline_open = false;

  // The regions that take the pointer from the view: tool options, node HUD,
  // bottom strip, controls bar, orientation and camera controls, history
  // controls and, in paint mode, the paint HUD (bounds inclusive).
  bool covers(ImVec2 p) const;
  HudRect node_hud_or_empty() const;
};

// The regions of `plan`'s areas over `viewport`.
HudRegions hud_regions(const HudRect& viewport, const ViewportHudPlan& plan, bool timeline_open);
// The same with the interface's tool options area and mode.
HudRegions hud_regions(const UiState& ui, const HudRect& viewport, const ViewportHudPlan& plan);

// Pointer events of one frame over the navigation surface.
struct GestureInput {
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  bool primary_down = false;
  ImVec2 pointer{};
  // Where the button went down: a gesture starts there, not where the
  // pointer passed the drag threshold.
  std::optional<ImVec2> press;
};

// A finished gesture: a region for the shell, or a click at its start when
// it stayed under 4 points both ways.
struct GestureResult {
  std::optional<ImVec2> click;
  std::optional<std::vector<std::pair<float, float>>> region;
  RegionKind kind = RegionKind::drag;
};

// Advances the gesture kept in `gesture` (drawn with `tool`) by one frame;
// returns what a stop produced.
GestureResult step_selection_gesture(std::optional<SelectionGesture>& gesture, SelectionTool tool,
                                     const GestureInput& input);

// Draws a gesture of at least two points in the selection colour.
void paint_selection_gesture(ImDrawList& painter, const SelectionGesture& gesture);

// One pointer event of the frame for the brush: press, move or release.
struct BrushEvent {
  enum class Kind : std::uint8_t { press, move, release, leave } kind = Kind::move;
  ImVec2 position{};
};

// The frame's primary-button presses and releases and its pointer moves, in
// order: every move of the burst, so a quick stroke keeps the places between
// frames. A burst without move events (the toolkit driven directly) stands
// for its movement by the pointer's place. `pointer` is none when the
// pointer left the window.
std::vector<BrushEvent> brush_events(std::span<const RawInputEvent> events, const std::optional<ImVec2>& pointer,
                                     bool moved);

// Appends the frame's brush samples. `allowed`: sampling may happen (click
// tool, brush scope, paint mode, pointer not over the HUD, no eyedropper).
void collect_brush_samples(bool& stroke_active, std::span<const BrushEvent> events, bool allowed,
                           const HudRegions& regions, std::vector<BrushSample>& samples);

// The frame's request for a tool's points: a drag moves a point, else a free
// click adds one.
ToolPointRequest tool_point_request(const std::optional<PointDrag>& drag, const std::optional<ImVec2>& click);

}  // namespace rulka::ui
