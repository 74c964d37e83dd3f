/*
 * Puts the rendered image into the viewport, floats the overlay windows over it and collects in a
 * FrameOutput what the shell needs from this frame. Pointer state is read first, while the image's
 * button is still ImGui's last item; the overlays are drawn next, and editor and display state is
 * copied out after them, so it includes what their controls changed. Requests waiting in UiState
 * are moved out, not copied, and so are delivered once. At the end the working render settings are
 * compared with the caller's earlier copy and committed if they differ.
 */
#include "rulka/ui/viewport_overlays.hpp"

#include <imgui.h>

#include <bit>
#include <cstdint>
#include <utility>

#include "rulka/core/edit/commit.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/menus.hpp"
#include "rulka/ui/ui_state.hpp"
#include "rulka/ui/view_controls.hpp"
#include "rulka/ui/sidebar/paint_hud.hpp"
#include "rulka/ui/viewport_rows.hpp"

namespace rulka::ui {

namespace {

// For windows that size themselves to their content; the controls bar has a fixed size and
// therefore its own set without AlwaysAutoResize.
constexpr ImGuiWindowFlags kOverlayFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                           ImGuiWindowFlags_NoFocusOnAppearing;

// The minimum edge belongs to the rectangle and the maximum edge does not: for 10 to 20, x = 10 is
// inside and x = 20 is not. A missing rectangle contains no point.
bool inside(const std::optional<ScreenRect>& rect, ImVec2 p) {
  return rect && p.x >= rect->min.x && p.x < rect->max.x && p.y >= rect->min.y && p.y < rect->max.y;
}

// Moves the frame's requests out of UiState: the shell carries them out.
void move_requests(UiState& ui, FrameOutput& out) {
  out.file_command = std::exchange(ui.pending_file_command, std::nullopt);
  // 255 is left behind as the idle value here and for the path render action, since 0 is not
  // reserved for it.
  out.export_kind = std::exchange(ui.interchange_request, std::uint8_t{255});
  out.reference_import = std::exchange(ui.reference_import_requested, false);
  out.path_render_action = std::exchange(ui.path_render_request, std::uint8_t{255});
  if (std::exchange(ui.hdr_import_requested, false)) {
    out.hdr_import = HdrImportRequest{tr(ui.localizer, "renderer-import-hdr"), tr(ui.localizer, "renderer-hdr-file"),
                                      tr(ui.localizer, "renderer-import-error")};
  }
}

void show_info_box(UiState& ui, const std::array<float, 4>& viewport) {
  if (!ui.viewport_info) return;
  // The viewport array holds left, top, right, bottom. For {200, 50, 1000, 700} the anchor is
  // (212, 688), and the pivot (0, 1) ties the window's lower left corner to it, so added lines
  // make the box grow upwards.
  ImGui::SetNextWindowPos(ImVec2(viewport[0] + 12.0f, viewport[3] - 12.0f), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.8f);
  if (ImGui::Begin("rulka_viewport_info", nullptr, kOverlayFlags)) {
    show_viewport_info_chips(ui);
    if (ui.status_line) ImGui::TextUnformatted(ui.status_line->c_str());
    if (ui.ruler_readout_on) ImGui::Text("%.4g", static_cast<double>(ui.ruler_readout));
  }
  // ImGui requires End even when Begin returns false, so it stays outside the condition.
  ImGui::End();
}

void show_controls_bar(UiState& ui, const std::array<float, 4>& viewport) {
  const float width = ui.render_settings.is_studio_renderer_enabled ? 530.0f : 365.0f;
  // The pivot (1, 0) ties the upper right corner to the anchor, so the wider studio bar extends to
  // the left.
  ImGui::SetNextWindowPos(ImVec2(viewport[2] - 12.0f, viewport[1] + 12.0f), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(width, 48.0f));
  ImGui::SetNextWindowBgAlpha(0.8f);
  constexpr ImGuiWindowFlags kBarFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("rulka_viewport_controls", nullptr, kBarFlags)) show_view_controls(ui);
  ImGui::End();
}

void show_history_row(UiState& ui, const std::array<float, 4>& viewport) {
  ImGui::SetNextWindowPos(ImVec2(viewport[0] + 12.0f, viewport[1] + 12.0f));
  ImGui::SetNextWindowBgAlpha(0.8f);
  if (ImGui::Begin("rulka_history_controls", nullptr, kOverlayFlags)) {
    show_history_controls(ui.editor, ui.help_mode, ui.localizer);
  }
  ImGui::End();
}

// Whether a control changed the copy: field by field, a float counting as
// unchanged when its bits are, so a NaN the document holds is no change.
bool render_settings_changed(const RenderSettingsWire& now, const RenderSettingsWire& before) {
  // A float member missing from this list is compared by the plain == at the end, where a NaN
  // differs from itself and would count as a change on every call.
  constexpr float RenderSettingsWire::*kFloats[] = {
      &RenderSettingsWire::sun_time_of_day,          &RenderSettingsWire::smooth_normal_angle_degrees,
      &RenderSettingsWire::environment_intensity,    &RenderSettingsWire::environment_rotation_degrees,
      &RenderSettingsWire::reflection_probe_intensity, &RenderSettingsWire::reflection_probe_roughness_floor,
      &RenderSettingsWire::ambient_occlusion_radius, &RenderSettingsWire::ambient_occlusion_strength,
      &RenderSettingsWire::bloom_intensity,          &RenderSettingsWire::bloom_radius,
      &RenderSettingsWire::bloom_threshold,          &RenderSettingsWire::exposure,
      &RenderSettingsWire::vignette_strength,
  };
  RenderSettingsWire a = now;
  RenderSettingsWire b = before;
  for (float RenderSettingsWire::*field : kFloats) {
    // Comparing bits makes equal NaNs match, but it also makes 0.0 and -0.0 count as different.
    if (std::bit_cast<std::uint32_t>(a.*field) != std::bit_cast<std::uint32_t>(b.*field)) return true;
    // Zeroed in both copies, so that a NaN found unchanged cannot make the final whole-struct
    // comparison fail.
    a.*field = 0.0f;
    b.*field = 0.0f;
  }
  return !(a == b);
}

}  // namespace

// Commits the working settings only if they differ from the copy the caller took earlier. Returns
// false for no difference, for a commit without a result, and for one that reports no change.
bool commit_render_settings_copy(UiState& ui, const RenderSettingsWire& settings_at_refresh) {
  if (!render_settings_changed(ui.render_settings, settings_at_refresh)) return false;
  const auto committed = commit_standalone_edit(ui.editor, DocumentEdit{edit::SetRenderSettings{ui.render_settings}});
  return committed.has_value() && committed->changed;
}

FrameOutput show_viewport_overlays(UiState& ui, const std::array<float, 4>& viewport, const FrameInputs& inputs,
                                   bool sidebar_flag, const RenderSettingsWire& settings_at_refresh) {
  FrameOutput out;
  const ImVec2 min(viewport[0], viewport[1]);
  const ImVec2 size(viewport[2] - viewport[0], viewport[3] - viewport[1]);
  out.viewport_rect = viewport;

  // The image, and one invisible button over it that senses the pointer.
  ImGui::SetCursorScreenPos(min);
  if (inputs.viewport_texture != nullptr && size.x > 0.0f && size.y > 0.0f) {
    // GL textures start at the bottom row.
    ImGui::GetWindowDrawList()->AddImage(inputs.viewport_texture, min, ImVec2(min.x + size.x, min.y + size.y),
                                         ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
  }
  bool hovered = false;
  // ImGui rejects an invisible button of zero size, so a collapsed viewport gets none and is not
  // hovered.
  if (size.x >= 1.0f && size.y >= 1.0f) {
    ImGui::InvisibleButton("##viewport_image", size,
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    // The flag keeps the hover alive while an item is held down, which would otherwise block it.
    hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
              ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  }
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 mouse = io.MousePos;
  // The sidebar flag, the tool options and the help window each cancel the hover, so a pointer
  // above them does not reach the camera or the viewport keys.
  hovered = hovered && !sidebar_flag && !inside(ui.tool_options_rect, mouse) && !inside(ui.help_window_rect, mouse);
  ui.viewport_keyboard = hovered;
  out.pointer_over_viewport = hovered;
  out.camera_input_blocked = !hovered;
  if (hovered) {
    out.hover = true;
    out.hover_pos = {mouse.x, mouse.y};
  }
  // A primary click that did not drag picks; drags orbit.
  const bool active = ImGui::IsItemActive();
  const float threshold = io.MouseDragThreshold;
  // ImGui keeps the largest drag distance squared, so the threshold is squared as well: with 6, a
  // press that strayed 5 pixels (25 < 36) picks and one that strayed 7 (49) does not. Deactivation
  // follows the right and middle buttons too, hence the test for button 0.
  if (ImGui::IsItemDeactivated() && io.MouseReleased[0] && io.MouseDragMaxDistanceSqr[0] < threshold * threshold) {
    out.click = true;
    out.click_pos = {mouse.x, mouse.y};
  }
  // Tests for the held item, not for hover, so a drag goes on after the pointer leaves the
  // viewport.
  if (active) {
    for (int button = 0; button < 3; ++button) {
      if (ImGui::IsMouseDragging(button)) {
        out.drag_delta = {io.MouseDelta.x, io.MouseDelta.y};
        // The mouse delta is the same for every button, so one dragging button is enough.
        break;
      }
    }
  }

  show_history_row(ui, viewport);
  show_controls_bar(ui, viewport);
  if (ui.editor.selection.mode == SelectionMode::paint) show_paint_hud(ui, viewport);
  if (!ui.timeline_open) show_top_toolbar(ui, viewport);
  show_info_box(ui, viewport);

  // What the shell renders and where it acts.
  out.selection = ui.editor.selection;
  out.document_revision = ui.editor.revision;
  out.component_xray = ui.component_xray;
  out.show_pivots = ui.show_pivots;
  out.boolean_preview = ui.csg_preview_result;
  out.grid_visible = ui.grid_visible;
  out.show_textures = ui.render_settings.are_textures_enabled;
  out.projection = ui.isometric_projection ? 1 : 0;
  // The selection controls keep 0 remove, 1 add, 2 replace; the shell
  // combines by 0 replace, 1 add, 2 remove.
  out.selection_combine = static_cast<std::uint8_t>(2 - std::min<std::uint8_t>(ui.selection_operation, 2));
  // The shading mode counts only while the studio renderer is off; otherwise 0 is sent.
  out.display_mode = ui.render_settings.is_studio_renderer_enabled ? 0 : ui.shading_mode;
  // Runs after the overlays, so a request raised by one of their controls leaves in the same
  // frame.
  move_requests(ui, out);

  (void)commit_render_settings_copy(ui, settings_at_refresh);
  return out;
}

}  // namespace rulka::ui
