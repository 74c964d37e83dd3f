#pragma once
// What each modal tool offers the tool table (tool_table.hpp): the row type
// and the signatures of its parts. The tools' own files include this, not
// the table, so the table alone names the tools.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/command/tool_previews.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/gl/viewport_types.hpp"
#include "rulka/ui/state/frame_records.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/requests.hpp"
#include "rulka/ui/state/tool_options.hpp"
#include "rulka/ui/tools/tool_apply.hpp"
#include "rulka/ui/widgets/handle_widgets.hpp"

namespace rulka {
struct Localizer;
}
namespace rulka::render {
struct ViewportRenderer;
}

namespace rulka::ui {

struct UiState;

// How a tool is applied or left below its panel: Apply and Done, or a box
// of its own (the row's `own_footer`).
enum class FooterGroup : std::uint8_t { none, apply, own };

// What a click on the free viewport does while the tool is on: select what
// lies under it, or place a point on the selected face or on the drawing
// plane z = 0 (picked by the row's `pick_plane`); the shell picks it and
// hands it to the row's `click`. With `any_face` the shell picks the face
// under the click whatever the selection mode, hands it to the row's
// `face_picked`, and selects nothing by a region.
enum class ToolClicks : std::uint8_t { select, face_point, plane_point, any_face };

// The camera and viewport the last frame was drawn with: where world points
// lie on the screen.
struct HandleView {
  render::ViewportCamera camera;
  render::ViewportRect rect;      // surface pixels; empty before the first drawn frame
  float pixels_per_point = 1.0f;  // interface points are surface pixels over this
  bool scene_drawn = false;       // the viewport drew a triangle: handles sit on drawn geometry only
};

// What a tool's panel reads besides the options it edits: the document (its
// unit and selection mode) and the texts.
struct ToolPanelInputs {
  const Document& document;
  const Localizer& localizer;
};

// What a tool's handles read and where they draw: the handles as placed
// before the GUI pass, the viewport, and the frame's requests (a released
// Push/Pull or Extrude drag commits through one).
struct HandleInputs {
  const Document& document;
  const Localizer& localizer;
  RequestQueue& requests;
  ImDrawList& painter;
  HudRect viewport;
  const ToolHandles& handles;
  bool gizmo_visible = true;  // the handles show only with the gizmo switch on
};
// Whether the handles hold the pointer (the view then ignores it), and a
// placed point dragged this frame.
struct HandleResult {
  bool captured = false;
  std::optional<PointDrag> point_drag;
};

// Whether the tool wants a live preview now and what it passes: `values` and
// `flags` are its key, compared bit for bit before the core is asked again.
struct ToolPreviewRow {
  bool wanted = false;
  std::uint8_t flags = 0;
  std::vector<float> values;
};

using ToolPanel = void (*)(ToolOptions& tools, const ToolPanelInputs& in);
using HandlePlacement = ToolHandles (*)(const ToolOptions& tools, const Document& document, const HandleView& view);
using HandleDrawing = HandleResult (*)(ToolOptions& tools, const HandleInputs& in);
using PreviewRowOf = ToolPreviewRow (*)(const ToolOptions& tools, const Document& document);
using PreviewOf = std::optional<ToolPreview> (*)(const ToolOptions& tools, const Document& document,
                                                 const ToolPreviewRow& row);
using PreviewRefusal = const char* (*)(const Document& document);
using StatusOf = std::string (*)(const ToolOptions& tools, const Document& document, const Localizer& localizer);
using ApplyReady = bool (*)(const Document& document);
using DragRestore = void (*)(ToolOptions& tools, const HandleDragSlot& slot);
using AppliedAmount = std::optional<float> (*)(const ToolOptions& tools, const Document& document);
using WorkOf = std::uint64_t (*)(const ToolOptions& tools, const Document& document);
using ToolClick = void (*)(ToolOptions& tools, const Document& document, const request::ToolPoint& point);
using FacePicked = void (*)(RequestQueue& requests, const ViewportPick& pick);
using FooterDrawing = void (*)(ToolOptions& tools, const PanelContext& panel);
using PointsDrop = void (*)(ToolOptions& tools);
using PlaneHover = void (*)(ToolOptions& tools, std::optional<Vector2> point);
// The drawing plane's point under `pointer` (surface pixels), snapped to
// `grid_step`; none off the plane.
using PlanePick = std::optional<Vector2> (*)(const render::ViewportRenderer& renderer, const render::ViewportRect& rect,
                                             Vector2 pointer, float grid_step);
// What the tool shows in the viewport besides its handles, handed to the
// renderer each frame after the pointer work; with `active` false (another
// tool is on) it takes it away.
using ViewportDrawing = void (*)(const ToolOptions& tools, const Document& document, bool active,
                                 render::ViewportRenderer& renderer);

// The footer of a tool with a box of its own: its text buttons below the
// panel in the full layout, and its icon stack in the strip of the compact
// layouts, which is `stack_height` tall. The footer code draws the frame
// around them (help topic, separator, spacing).
struct OwnFooter {
  FooterDrawing box = nullptr;
  FooterDrawing stack = nullptr;
  float stack_height = 0.0f;
};

struct ToolRow {
  CommandId id = CommandId::move;
  std::optional<PendingTool> pending = std::nullopt;    // its preview flag
  std::optional<HandleDragTool> handle = std::nullopt;  // its viewport handle drag slot
  std::string_view apply_caption = {};                  // message id of Apply; empty when not an apply tool
  FooterGroup footer = FooterGroup::none;
  OwnFooter own_footer = {};  // for footer group `own`
  ToolClicks clicks = ToolClicks::select;
  ToolClick click = nullptr;         // the point the shell picked for `clicks`
  PlanePick pick_plane = nullptr;    // for ToolClicks::plane_point
  FacePicked face_picked = nullptr;  // for ToolClicks::any_face
  PlaneHover hover_plane = nullptr;  // the drawing plane's point under the pointer, or none
  PointsDrop drop_points = nullptr;  // when any tool is left: the points it placed go
  ViewportDrawing draw_in_viewport = nullptr;

  ToolPanel panel = nullptr;  // the body of the tool options area
  HandlePlacement place_handles = nullptr;
  HandleDrawing show_handles = nullptr;
  // Escape during a live handle drag: the values the drag started from.
  DragRestore restore_drag = nullptr;
  PreviewRowOf preview_row = nullptr;
  PreviewOf preview = nullptr;  // the core's preview of the row's values
  // Why the selection gives the tool nothing when it has no preview (a
  // message id for the status line), asked once under the preview's key.
  PreviewRefusal preview_refusal = nullptr;
  StatusOf status = nullptr;         // the viewport info's status line; else the command's description
  ApplyReady apply_ready = nullptr;  // whether the sidebar's Apply can act on the selection; else it can
  ToolApply apply = nullptr;         // Apply, or the create button of a footer of its own
  // The distance or thickness Apply uses, which the tool needs above zero;
  // none for a tool without one.
  AppliedAmount applied_amount = nullptr;
  HandleDragCommit commit_drag = nullptr;  // a handle drag released after moving
  // How much work its edit is, in the units that tell a long edit; none for
  // a tool whose edit is always quick.
  WorkOf work = nullptr;
  // Its Apply off the frame, once `work` reaches the long-edit size.
  LongApplyStart start_long = nullptr;
};

}  // namespace rulka::ui
