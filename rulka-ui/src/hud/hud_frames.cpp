#include "rulka/ui/hud/hud_frames.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/hud/viewport_rows.hpp"
#include "rulka/ui/sidebar/node_inspector.hpp"
#include "rulka/ui/sidebar/scene_rows.hpp"
#include "rulka/ui/timeline/timeline_panel.hpp"
#include "rulka/ui/tools/tool_panel.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

ScreenRect show_tool_options_frame(const HudArea& area, float opacity, bool enabled, ToolOptions& tools,
                                   const PanelContext& panel, bool help_mode, CommandId tool, float max_height) {
  // 270 points of content between the 10-point margins.
  ImGui::SetNextWindowSizeConstraints(ImVec2(290.0f, 0.0f), ImVec2(290.0f, max_height));
  begin_hud_area(area, HudFrameStyle::tool_options, opacity, enabled);
  // In help mode the panel keeps its colours and only help clicks count.
  if (help_mode) ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
  ImGui::BeginDisabled(help_mode);
  show_tool_options(tools, ToolPanelInputs{panel.document, panel.localizer}, tool);
  ImGui::EndDisabled();
  if (help_mode) ImGui::PopStyleVar();
  return end_hud_area();
}

ScreenRect show_scene_node_hud_frame(const HudArea& area, RenderSettingsWire& render_settings,
                                     const TimelineState& timeline, const PanelContext& panel,
                                     const std::optional<Uuid>& active) {
  begin_hud_area(area, HudFrameStyle::standard);
  const float height = area.size ? area.size->y : 0.0f;
  // One scroll position per object.
  ImGui::PushID("scene-node-hud-scroll");
  const char* id_bytes = active ? reinterpret_cast<const char*>(active->bytes.data()) : nullptr;
  if (active) ImGui::PushID(id_bytes, id_bytes + active->bytes.size());
  if (ImGui::BeginChild("scroll", ImVec2(0.0f, std::max(height - 20.0f, 1.0f)), false)) {
    if (const SceneObject* object = active_or_first_selected(panel.document))
      ImGui::TextUnformatted(shown_text(object->name).c_str());
    show_scene_node_inspector(render_settings, timeline, panel);
  }
  ImGui::EndChild();
  if (active) ImGui::PopID();
  ImGui::PopID();
  return end_hud_area();
}

void toggle_scene_camera_view(std::optional<Uuid>& view, std::optional<Uuid>& remembered,
                              const std::optional<Uuid>& snapshot, const std::optional<Uuid>& active_object,
                              std::span<const SceneCameraEntry> cameras) {
  if (snapshot) {
    remembered = snapshot;
    view.reset();
    return;
  }
  const auto listed = [&](const std::optional<Uuid>& id) {
    return id && std::any_of(cameras.begin(), cameras.end(),
                             [&](const SceneCameraEntry& entry) { return entry.object_id == *id; });
  };
  if (listed(active_object)) {
    view = active_object;
  } else if (listed(remembered)) {
    view = remembered;
  } else if (!cameras.empty()) {
    view = cameras.front().object_id;
  } else {
    view.reset();
  }
}

ScreenRect show_scene_camera_frame(const HudArea& area, RenderSettingsWire& render_settings, ViewState& view,
                                   const PanelContext& panel, const std::optional<Uuid>& snapshot,
                                   std::span<const SceneCameraEntry> cameras) {
  begin_hud_area(area, HudFrameStyle::camera_control);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, ImGui::GetStyle().ItemSpacing.y));
  const bool viewing = snapshot.has_value();
  const std::string label = tr(panel.localizer, viewing ? "scene-node-editor" : "scene-node-camera-view");
  ItemResponse toggle = add_toggle_button(label, viewing, viewing || !cameras.empty(), true);
  toggle = attach_hover_help(toggle, tr(panel.localizer, "scene-help-view"));
  toggle = mark_help_target(*ImGui::GetCurrentContext(), toggle, "scene-view");
  if (toggle.clicked) {
    const SceneObject* active = active_or_first_selected(panel.document);
    toggle_scene_camera_view(render_settings.scene_camera_id, view.remembered_scene_camera, snapshot,
                             active ? std::optional<Uuid>(active->id) : std::nullopt, cameras);
  }
  if (cameras.size() >= 2) {
    ImGui::SameLine();
    section_with_help("scene-view", [&] {
      const bool open = ImGui::ArrowButtonEx("rulka_view_camera_arrow", ImGuiDir_Down, ImVec2(28.0f, 40.0f));
      const ImVec2 arrow_corner = ImGui::GetItemRectMax();
      (void)attach_hover_help(last_item_response(open), tr(panel.localizer, "scene-help-view"));
      if (open) {
        ImGui::OpenPopup("rulka_view_camera_menu");
        // A new popup measures itself in a hidden frame first.
        request_repaint(*ImGui::GetCurrentContext());
      }
      // Under the arrow and leftwards, clear of the view cube.
      ImGui::SetNextWindowPos(ImVec2(arrow_corner.x, arrow_corner.y + 2.0f), ImGuiCond_Appearing, ImVec2(1.0f, 0.0f));
      // The viewport window around the HUD has no padding; the menu has the usual.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
      const bool menu = ImGui::BeginPopup("rulka_view_camera_menu");
      ImGui::PopStyleVar();
      if (menu) {
        show_view_camera_menu(snapshot, render_settings.scene_camera_id, view.remembered_scene_camera, panel.localizer,
                              cameras);
        ImGui::EndPopup();
      }
    });
  }
  ImGui::PopStyleVar();
  return end_hud_area();
}

std::optional<bool> show_timeline_slot(float opacity, TimelineState& timeline, const PanelContext& panel,
                                       const ScreenRect& viewport, float slide) {
  const float shown = std::clamp(finite_or(slide, 0.0f), 0.0f, kTimelineSlide);
  const float drop = kTimelineSlide - shown;
  const ScreenRect rect{ImVec2(viewport.min.x, viewport.max.y - kTimelineSlide + drop),
                        ImVec2(viewport.max.x, viewport.max.y + drop)};
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * std::clamp(finite_or(opacity, 0.0f), 0.0f, 1.0f));
  ImGui::BeginDisabled(!timeline.timeline_open);
  const TimelineLayout layout = show_timeline_window(timeline, panel, rect);
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  return layout.flipped;
}

void show_top_toolbar_slot(const TopToolbarAreas& areas, const std::array<float, 4>& rows_viewport, float ceiling) {
  show_top_toolbar(areas, rows_viewport, ceiling);
}

}  // namespace rulka::ui
