#include "rulka/ui/shell/viewport_overlays.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/dialogs/long_edit_progress.hpp"
#include "rulka/ui/dialogs/orientation_controls.hpp"
#include "rulka/ui/dialogs/overlay_dialogs.hpp"
#include "rulka/ui/dialogs/reference_overlay.hpp"
#include "rulka/ui/dialogs/view_controls.hpp"
#include "rulka/ui/dialogs/viewport_info.hpp"
#include "rulka/ui/help/help_window.hpp"
#include "rulka/ui/hud/hud_frames.hpp"
#include "rulka/ui/hud/routing.hpp"
#include "rulka/ui/hud/tool_preview.hpp"
#include "rulka/ui/hud/tool_status.hpp"
#include "rulka/ui/hud/transform_gizmo.hpp"
#include "rulka/ui/hud/viewport_rows.hpp"
#include "rulka/ui/pose/pose_preview.hpp"
#include "rulka/ui/shell/menus.hpp"
#include "rulka/ui/sidebar/paint_hud.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"
#include "rulka/ui/tools/tool_panel.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// The tool options area's width: its panel's 270 points and the frame's
// margins; and the least height it is shown in, its header and a row.
constexpr float kToolOptionsWidth = 290.0f;
constexpr float kToolOptionsLeast = 80.0f;

constexpr ImGuiWindowFlags kOverlayFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                           ImGuiWindowFlags_NoFocusOnAppearing;

bool inside(const std::optional<ScreenRect>& rect, ImVec2 p) {
  return rect && p.x >= rect->min.x && p.x < rect->max.x && p.y >= rect->min.y && p.y < rect->max.y;
}

// The info box keeps above the rows along the bottom and the tool options
// over them, or is left out.
void show_info_box(const UiState& ui, const std::array<float, 4>& viewport, const ViewportHudPlan& plan) {
  float floor = plan.rows_top;
  if (ui.view.tool_options_rect) floor = std::min(floor, ui.view.tool_options_rect->min.y);
  // In help mode the box keeps above the help card at its least height,
  // which grows up to the box and no further.
  if (ui.help.help_mode) floor = std::min(floor, help_card_least_top(viewport, ui.timeline.timeline_open));
  std::vector<ScreenRect> beside;
  if (plan.layout.scene_node_hud) beside.push_back(*plan.layout.scene_node_hud);
  if (plan.paint_hud && ui.document().selection.mode == SelectionMode::paint) beside.push_back(*plan.paint_hud);
  show_viewport_info_area(ui, viewport, plan.layout, floor, beside);
}

void show_controls_bar(ViewState& view, const RendererOptionsAreas& renderer, const HudLayout& layout,
                       const ScreenRect& viewport) {
  if (!layout.viewport_controls) return;
  const ScreenRect& at = *layout.viewport_controls;
  begin_hud_area(
      HudArea{"rulka_viewport_controls", at.min, {}, viewport, ImVec2(at.max.x - at.min.x, at.max.y - at.min.y)},
      HudFrameStyle::standard);
  show_view_controls(view, renderer, layout.controls_wrapped);
  (void)end_hud_area();
}

void show_history_row(const PanelContext& panel, bool help_mode, const HudLayout& layout, const ScreenRect& viewport) {
  if (!layout.history_controls) return;
  const ScreenRect& at = *layout.history_controls;
  begin_hud_area(
      HudArea{"rulka_history_controls", at.min, {}, viewport, ImVec2(at.max.x - at.min.x, at.max.y - at.min.y)},
      HudFrameStyle::standard);
  // Undo and redo bring back the selection mode of their step.
  show_history_controls(panel.document, panel.requests, help_mode, panel.localizer);
  (void)end_hud_area();
}

// The outgoing tool's area slides down and fades while the incoming one
// rises; each tool keeps its own area, and only the incoming one takes input.
// The tool options area stands at the left above the rows along the bottom.
// Where it would reach the bar or the column at the right (a narrow view),
// it stands below them and, short of room, keeps to the height left and
// scrolls; where the view is narrower than the area, or leaves it less
// than its header and a row, it is left out.
void show_tool_options_areas(UiState& ui, const ScreenRect& viewport, const ViewportHudPlan& plan) {
  const CommandId tool = ui.document().active_tool;
  const ToolOptionsKey target =
      !ui.timeline.timeline_open && tool_has_options_panel(tool) ? ToolOptionsKey(tool) : std::nullopt;
  const TransitionFrame<ToolOptionsKey> slide = ease_tool_options_transition(
      ui.view.tool_options_transition, *ImGui::GetCurrentContext(), target, ui.view.preferences.animated_buttons);
  ui.view.tool_options_rect.reset();
  const auto show = [&](CommandId shown, float k, float opacity, bool enabled) {
    HudArea area;
    area.id = "rulka_tool_options##" + std::to_string(static_cast<int>(shown));
    // A new area's first frame is hidden and only measures its content: its
    // height is then that content within the frame's margins.
    float last_height = 0.0f;
    if (const ImGuiWindow* last = ImGui::FindWindowByName(area.id.c_str())) {
      const float margins = 2.0f * hud_frame_look(HudFrameStyle::tool_options).margin;
      last_height = std::max(last->Size.y, last->DC.CursorMaxPos.y - last->DC.CursorStartPos.y + margins);
    }
    const ImGuiWindow* last = ImGui::FindWindowByName(area.id.c_str());
    const float width = last != nullptr && last->Size.x > 0.0f ? last->Size.x : kToolOptionsWidth;
    const float left = viewport.min.x + 14.0f;
    if (left + width + 14.0f > viewport.max.x) return std::optional<ScreenRect>{};
    float ceiling = viewport.min.y;
    const HudLayout& layout = plan.layout;
    for (const auto& above : {layout.viewport_controls, layout.orientation_controls, layout.scene_camera_control,
                              layout.history_controls}) {
      if (above && above->min.x < left + width + 8.0f) ceiling = std::max(ceiling, above->max.y + 12.0f);
    }
    area.position = tool_options_anchor(viewport, k, last_height, plan.rows_top);
    area.pivot = ImVec2(0.0f, 1.0f);
    area.constraint = ScreenRect{ImVec2(viewport.min.x, ceiling), viewport.max};
    const float room = plan.rows_top - 20.0f - ceiling;
    if (room < kToolOptionsLeast) return std::optional<ScreenRect>{};
    return std::optional<ScreenRect>(
        show_tool_options_frame(area, opacity, enabled, ui.tools, panel_context(ui), ui.help.help_mode, shown, room));
  };
  if (slide.previous_key) (void)show(*slide.previous_key, slide.progress, 1.0f - slide.progress, false);
  if (slide.key) {
    if (const std::optional<ScreenRect> rect = show(*slide.key, 1.0f - slide.progress, slide.progress, true)) {
      ui.view.tool_options_rect = *rect;
    }
  }
}

// The node HUD for a camera or light, then the camera view control.
void show_scene_areas(UiState& ui, const HudLayout& layout, const ScreenRect& viewport,
                      const std::optional<Uuid>& camera_view, const std::vector<SceneCameraEntry>& cameras) {
  if (layout.scene_node_hud) {
    const ScreenRect& at = *layout.scene_node_hud;
    const SceneObject* active = active_or_first_selected(ui.document());
    (void)show_scene_node_hud_frame(
        HudArea{"rulka_scene_node_hud", at.min, {}, viewport, ImVec2(at.max.x - at.min.x, at.max.y - at.min.y)},
        ui.session.render_settings, ui.timeline, panel_context(ui),
        active ? std::optional<Uuid>(active->id) : std::nullopt);
  }
  if (!layout.scene_camera_control) return;
  const ScreenRect& at = *layout.scene_camera_control;
  (void)show_scene_camera_frame(
      HudArea{"rulka_scene_camera_control", at.min, {}, viewport, ImVec2(at.max.x - at.min.x, at.max.y - at.min.y)},
      ui.session.render_settings, ui.view, panel_context(ui), camera_view, cameras);
}

// Whether a control changed the copy: field by field, a float counting as
// unchanged when its bits are, so a NaN the document holds is no change.
bool render_settings_changed(const RenderSettingsWire& now, const RenderSettingsWire& before) {
  constexpr float RenderSettingsWire::*kFloats[] = {
      &RenderSettingsWire::sun_time_of_day,
      &RenderSettingsWire::smooth_normal_angle_degrees,
      &RenderSettingsWire::environment_intensity,
      &RenderSettingsWire::environment_rotation_degrees,
      &RenderSettingsWire::reflection_probe_intensity,
      &RenderSettingsWire::reflection_probe_roughness_floor,
      &RenderSettingsWire::ambient_occlusion_radius,
      &RenderSettingsWire::ambient_occlusion_strength,
      &RenderSettingsWire::bloom_intensity,
      &RenderSettingsWire::bloom_radius,
      &RenderSettingsWire::bloom_threshold,
      &RenderSettingsWire::exposure,
      &RenderSettingsWire::vignette_strength,
  };
  RenderSettingsWire a = now;
  RenderSettingsWire b = before;
  for (float RenderSettingsWire::*field : kFloats) {
    if (std::bit_cast<std::uint32_t>(a.*field) != std::bit_cast<std::uint32_t>(b.*field)) return true;
    a.*field = 0.0f;
    b.*field = 0.0f;
  }
  return !(a == b);
}

}  // namespace

bool commit_render_settings_copy(UiState& ui, const RenderSettingsWire& settings_at_refresh) {
  if (!render_settings_changed(ui.session.render_settings, settings_at_refresh)) return false;
  // A slider dragged over several frames is one step.
  ui.session.requests.push(
      request::Edit{DocumentEdit{edit::SetRenderSettings{ui.session.render_settings}}, held_control()});
  return true;
}

namespace {

// The navigation surface: one click-and-drag widget over the whole
// viewport, made before any handle. Handles laid over it take the pointer
// (it allows overlap), so a press on a handle never reaches the view.
struct NavigationResponse {
  bool hovered = false;
  bool clicked = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  bool active = false;
};

NavigationResponse show_navigation_surface(ImVec2 min, ImVec2 size) {
  NavigationResponse response;
  if (!(size.x >= 1.0f && size.y >= 1.0f)) return response;
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton("rulka_viewport_navigation", size,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle | ImGuiButtonFlags_AllowItemOverlap);
  ImGui::SetItemAllowOverlap();
  const ImGuiIO& io = ImGui::GetIO();
  response.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                     ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  response.active = ImGui::IsItemActive();
  const float threshold = io.MouseDragThreshold;
  const bool moved_far = io.MouseDragMaxDistanceSqr[0] >= threshold * threshold;
  // ImGui 1.86 reports no drag start or stop of its own: the surface keeps
  // whether it was dragging last frame.
  bool& was_dragging = *ImGui::GetStateStorage()->GetBoolRef(ImGui::GetID("rulka_viewport_navigation_drag"));
  const bool dragging = response.active && io.MouseDown[0] && moved_far;
  response.drag_started = dragging && !was_dragging;
  response.drag_stopped = was_dragging && !dragging;
  response.dragged = dragging;
  was_dragging = dragging;
  response.clicked = ImGui::IsItemDeactivated() && io.MouseReleased[0] && !moved_far;
  return response;
}

// The handle drags of every tool but the active one (`active`, none when
// it has no row) end: their handles are not drawn.
void release_handle_drags(ToolOptions& tools, const ToolRow* active) {
  for (const ToolRow& row : tool_rows()) {
    if (row.handle && row.show_handles != nullptr && &row != active) tools.handle_drag(*row.handle).live = false;
  }
}

std::optional<ImVec2> pointer_position() {
  const ImVec2 p = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&p)) return std::nullopt;
  return p;
}

// The image under everything; GL textures start at the bottom row.
void draw_viewport_image(ImDrawList& painter, const FrameInputs& inputs, ImVec2 min, ImVec2 size) {
  if (inputs.viewport_texture == nullptr || !(size.x > 0.0f && size.y > 0.0f)) return;
  painter.AddImage(inputs.viewport_texture, min, ImVec2(min.x + size.x, min.y + size.y), ImVec2(0.0f, 1.0f),
                   ImVec2(1.0f, 0.0f));
}

struct HandlePass {
  bool captured = false;
  std::optional<PointDrag> point_drag;
};

// The gizmo, then the active tool's handles; the gizmo also keeps an open
// drag alive while gated.
HandlePass show_tool_handles(UiState& ui, ImDrawList& painter, const HudRect& rect, const ToolOverlays& overlays,
                             const ToolRow* active_row, bool handle_gate) {
  HandlePass pass;
  pass.captured = show_transform_gizmo(ui.tools, ui.view, panel_context(ui), painter, rect, overlays, handle_gate,
                                       ui.timeline.playing);
  if (handle_gate) {
    for (HandleDragSlot& slot : ui.tools.handle_drags) slot.live = false;
    return pass;
  }
  // Only the active tool's handles are drawn; a drag of any other tool has ended.
  release_handle_drags(ui.tools, active_row);
  if (active_row != nullptr && active_row->show_handles != nullptr) {
    const HandleResult handles =
        active_row->show_handles(ui.tools, HandleInputs{ui.document(), ui.localizer, ui.session.requests, painter, rect,
                                                        overlays.tool, ui.view.gizmo_visible});
    pass.captured |= handles.captured;
    pass.point_drag = handles.point_drag;
  }
  return pass;
}

// Whether the pointer stands over something of the interface before the
// handles are asked.
bool pointer_over_interface(const UiState& ui, const std::optional<ImVec2>& pointer, const HudRect& rect,
                            bool first_stage, bool over_panels) {
  if (over_panels) return true;
  if (pointer && inside(ui.help.help_window_rect, *pointer)) return true;
  if (first_stage) return true;
  return ui.timeline.timeline_open && pointer && pointer->y >= rect.max.y - 164.0f;
}

// Only the left button grabs handles: a right or middle drag orbits or
// pans wherever in the view it began, a handle under the pointer included.
bool track_mouse_navigation(const UiState& ui, const std::optional<ImVec2>& pointer, const HudRect& rect,
                            const HudRegions& regions, bool over_hud) {
  const ImGuiIO& io = ImGui::GetIO();
  bool& mouse_navigation = *ImGui::GetStateStorage()->GetBoolRef(ImGui::GetID("rulka_viewport_mouse_navigation"));
  if (!io.MouseDown[1] && !io.MouseDown[2]) {
    mouse_navigation = false;
  } else if ((io.MouseClicked[1] || io.MouseClicked[2]) && !io.MouseDown[0] && !ui.tools.gizmo_drag && pointer &&
             rect.contains(*pointer) && !over_hud && !regions.covers(*pointer) &&
             ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
    mouse_navigation = true;
  }
  return mouse_navigation;
}

// Camera drags, the selection gesture and the free click, for a pointer
// outside the interface's regions; returns the free click.
std::optional<ImVec2> route_view_pointer(UiState& ui, const NavigationResponse& nav,
                                         const std::optional<ImVec2>& pointer, bool over_hud, bool mouse_navigation,
                                         SelectionMode mode, bool gesture_blocked, FrameOutput& out) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool camera_mode = mode == SelectionMode::camera;
  const bool orbit_tool = ui.view.selection_tool == SelectionTool::click || camera_mode;
  if (!over_hud && !ui.view.view_locked && mode != SelectionMode::paint && (nav.active || mouse_navigation)) {
    if (orbit_tool && nav.dragged) {
      out.drag_delta = {io.MouseDelta.x, io.MouseDelta.y};
    } else if (ImGui::IsMouseDragging(ImGuiMouseButton_Right) || ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) {
      // A mouse has no scroll gesture that pans: Shift turns its orbit
      // drag into a pan.
      (io.KeyShift ? out.pan_drag : out.drag_delta) = {io.MouseDelta.x, io.MouseDelta.y};
    }
  }
  std::optional<ImVec2> free_click;
  // A click is where the button went down.
  if (!over_hud && !camera_mode && nav.clicked && pointer) free_click = io.MouseClickedPos[0];
  if (!gesture_blocked && pointer) {
    const GestureResult gesture =
        step_selection_gesture(ui.view.selection_gesture, ui.view.selection_tool,
                               GestureInput{nav.drag_started, nav.dragged, nav.drag_stopped, io.MouseDown[0], *pointer,
                                            io.MouseClickedPos[0]});
    if (gesture.click && !over_hud && !camera_mode) free_click = gesture.click;
    if (gesture.region) {
      out.region = std::move(gesture.region);
      out.region_kind = gesture.kind;
    }
  }
  return free_click;
}

// A tool that places points takes the free click while it is on.
void take_free_click(const ToolRow* active_row, const std::optional<PointDrag>& point_drag,
                     const std::optional<ImVec2>& free_click, FrameOutput& out) {
  switch (active_row != nullptr ? active_row->clicks : ToolClicks::select) {
    case ToolClicks::face_point:
    case ToolClicks::plane_point:
      out.tool_point = tool_point_request(point_drag, free_click);
      out.tool_point.tool = active_row->id;
      break;
    case ToolClicks::select:
    case ToolClicks::any_face:
      if (free_click) {
        out.click = true;
        out.click_pos = {free_click->x, free_click->y};
      }
      break;
  }
}

// The areas laid over the viewport, each in its place of the plan.
void show_overlay_areas(UiState& ui, const std::array<float, 4>& viewport, const ScreenRect& view_rect,
                        const ViewportHudPlan& plan, const TransitionFrame<OverlayKey>& timeline, float slide,
                        const FrameInputs& inputs, const std::optional<Uuid>& camera_view, FrameOutput& out) {
  const std::vector<SceneCameraEntry> cameras = list_scene_cameras(ui.document().model.objects);
  const HudLayout& layout = plan.layout;
  show_scene_areas(ui, layout, view_rect, camera_view, cameras);
  if (layout.orientation_controls) {
    show_orientation_area(ui.view, panel_context(ui), viewport, *layout.orientation_controls, inputs.camera_yaw,
                          inputs.camera_pitch, out.view_command, out.drag_delta);
  }
  show_history_row(panel_context(ui), ui.help.help_mode, layout, view_rect);
  show_controls_bar(ui.view, renderer_options_areas(ui), layout, view_rect);
  show_paint_hud_overlay(ui.view, ui.tools, panel_context(ui), plan.paint_hud);
  if (timeline.key || timeline.previous_key) {
    const std::optional<bool> flipped = show_timeline_slot(timeline.key ? timeline.progress : 1.0f - timeline.progress,
                                                           ui.timeline, panel_context(ui), view_rect, slide);
    if (flipped) after_timeline_flip(ui, *flipped);
  }
  show_top_toolbar_slot({ui.view, ui.tools, ui.library, panel_context(ui), ui.help.help_mode}, plan.rows_viewport,
                        layout.rows_ceiling);
  show_info_box(ui, viewport, plan);
  show_overlay_dialogs(ui, viewport);

  // ---- Mounted panels: tool options, dialogs and other areas that other
  // parts of the interface draw over the viewport go here, one call each.
  if (ui.session.long_edit) {
    // Above the bottom rows, whose buttons stay in reach.
    const std::array<float, 4> above_rows{viewport[0], viewport[1], viewport[2], plan.rows_top};
    show_long_edit_progress(*ui.session.long_edit, ui.localizer, above_rows, ui.session.requests,
                            *ImGui::GetCurrentContext());
  }
}

// The timeline's pose or the tool preview, drawn by the shell in place of
// the document.
std::optional<PreviewScene> shown_preview_scene(UiState& ui) {
  std::optional<PreviewScene> shown;
  if (ui.timeline.timeline_open) shown = timeline_preview_scene(ui);
  if (std::shared_ptr<const ToolPreview> preview = update_tool_preview(ui)) {
    PreviewScene scene;
    scene.model = std::shared_ptr<const ProjectModel>(preview, &preview->model);
    scene.selection = preview->selection;
    // The generation names the result: a new one makes the shell sync again.
    scene.key.value = ui.tools.tool_preview_cache->generation;
    scene.key.flag_a = static_cast<std::uint8_t>(ui.document().active_tool);
    scene.key.flag_b = 1;
    shown = std::move(scene);
  }
  return shown;
}

// What the shell renders and where it acts.
void report_view_state(const UiState& ui, ToolClicks clicks, FrameOutput& out) {
  // The shell reads the id sets only to place a point on a face: copying a
  // large selection every frame would cost more than the rest of the HUD.
  out.selection.mode = ui.document().selection.mode;
  if (clicks == ToolClicks::face_point && out.tool_point.kind != ToolPointRequest::Kind::none) {
    out.selection = ui.document().selection;
  }
  out.document_revision = ui.document().revision;
  out.component_xray = ui.view.preferences.component_xray;
  out.show_pivots = ui.view.preferences.show_pivots;
  out.boolean_preview = ui.view.csg_preview_result;
  out.grid_visible = ui.tools.grid_visible;
  out.show_textures = ui.session.render_settings.are_textures_enabled;
  out.projection = ui.view.isometric_projection ? CameraProjection::isometric : CameraProjection::perspective;
  out.selection_combine = ui.view.selection_operation;
  out.display_mode = ui.session.render_settings.is_studio_renderer_enabled ? ShadingMode::shaded : ui.view.shading_mode;
}

// Brush samples while a paint brush is on and the pointer is over the view.
void collect_brush_input(UiState& ui, const FrameInputs& inputs, const std::optional<ImVec2>& pointer, bool over_hud,
                         const HudRegions& regions, FrameOutput& out) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool sampling = ui.view.selection_tool == SelectionTool::click && !over_hud && !ui.view.eyedropper_armed &&
                        ui.document().selection.mode == SelectionMode::paint &&
                        ui.view.paint_scope == PaintScope::brush;
  const bool moved = io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f;
  const std::vector<BrushEvent> strokes = brush_events(inputs.events, pointer, moved);
  collect_brush_samples(ui.view.paint_stroke_active, strokes, sampling, regions, out.brush_samples);
}

}  // namespace

FrameOutput show_viewport_overlays(UiState& ui, const std::array<float, 4>& viewport, const FrameInputs& inputs,
                                   bool sidebar_flag, const RenderSettingsWire& settings_at_refresh) {
  FrameOutput out;
  const ImVec2 min(viewport[0], viewport[1]);
  const ImVec2 size(viewport[2] - viewport[0], viewport[3] - viewport[1]);
  const HudRect rect{min, ImVec2(viewport[2], viewport[3])};
  out.viewport_rect = viewport;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const std::optional<ImVec2> pointer = pointer_position();
  const SelectionMode mode = ui.document().selection.mode;
  const ScreenRect view_rect{min, ImVec2(viewport[2], viewport[3])};
  // The camera view as the frame began: the camera control draws from it
  // while its clicks write the live field.
  const std::optional<Uuid> camera_view = ui.session.render_settings.scene_camera_id;

  draw_viewport_image(painter, inputs, min, size);

  // The timeline rises from the bottom and the rows along the bottom with
  // it, standing over it once it is in.
  const TransitionFrame<OverlayKey> timeline =
      ease_overlay_transition(ui.view.timeline_transition, *ImGui::GetCurrentContext(), ui.timeline.timeline_open,
                              ui.timeline.timeline_open ? kTimelineSlide : 0.0f, ui.view.preferences.animated_buttons);
  const float slide = std::clamp(std::isfinite(timeline.value) ? timeline.value : 0.0f, 0.0f, kTimelineSlide);
  const ViewportHudPlan plan = plan_viewport_hud(ui, rect, slide);

  // The tool options areas first, so their rectangle is known to the routing.
  show_tool_options_areas(ui, view_rect, plan);

  // The reference picture lies over the image and takes the pointer first.
  const bool over_reference = show_reference_image(ui.session.pending_reference_image, ui.caches, panel_context(ui),
                                                   viewport, pick_sidebar_page(ui).width);

  // The navigation surface under the handles, and the first-stage pointer test.
  const NavigationResponse nav = show_navigation_surface(min, size);
  const HudRegions regions = hud_regions(ui, rect, plan);
  const bool first_stage = pointer && regions.node_hud && regions.node_hud->contains(*pointer);
  const bool handle_gate = first_stage || (ui.timeline.timeline_open && pointer && pointer->y >= rect.max.y - 164.0f);

  const ToolRow* active_row = find_tool_row(ui.document().active_tool);
  const HandlePass handles = show_tool_handles(ui, painter, rect, inputs.tool_overlays, active_row, handle_gate);

  bool over_hud = pointer_over_interface(ui, pointer, rect, first_stage, sidebar_flag || over_reference);
  const bool mouse_navigation = track_mouse_navigation(ui, pointer, rect, regions, over_hud);
  if (handles.captured && !mouse_navigation) over_hud = true;
  const bool gesture_blocked =
      over_hud || ui.view.selection_tool == SelectionTool::click || mode == SelectionMode::camera;
  if (gesture_blocked) ui.view.selection_gesture.reset();
  const bool in_regions = pointer && regions.covers(*pointer) && !ui.view.selection_gesture;
  std::optional<ImVec2> free_click;
  if (!in_regions) {
    free_click = route_view_pointer(ui, nav, pointer, over_hud, mouse_navigation, mode, gesture_blocked, out);
  }
  if (ui.view.selection_gesture) paint_selection_gesture(painter, *ui.view.selection_gesture);
  take_free_click(active_row, handles.point_drag, free_click, out);

  const bool hovered = nav.hovered && !over_hud;
  out.pointer_over_viewport = hovered;
  out.camera_input_blocked = !hovered;

  show_overlay_areas(ui, viewport, view_rect, plan, timeline, slide, inputs, camera_view, out);

  // Single-key shortcuts only over the free viewport.
  ui.view.viewport_keyboard = nav.hovered && !handle_gate && !sidebar_flag && pointer &&
                              !inside(ui.view.tool_options_rect, *pointer) &&
                              !inside(ui.help.help_window_rect, *pointer);

  out.preview_scene = shown_preview_scene(ui);
  report_view_state(ui, active_row != nullptr ? active_row->clicks : ToolClicks::select, out);
  (void)commit_render_settings_copy(ui, settings_at_refresh);
  collect_brush_input(ui, inputs, pointer, over_hud, regions, out);

  if (hovered && pointer) {
    out.hover = true;
    out.hover_pos = {pointer->x, pointer->y};
  }
  return out;
}

}  // namespace rulka::ui
