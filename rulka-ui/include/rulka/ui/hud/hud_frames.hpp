#pragma once
// The framed panels of the heads-up display, each in a HUD area
// (widgets/hud_area.hpp):
//
//   const HudLayout layout = hud_layout(viewport, {.studio = true, .scene_cameras = 2});
//   show_scene_camera_frame(HudArea{"rulka_scene_camera_control", layout.scene_camera_control},
//                           ui.session.render_settings, ui.view, panel_context(ui), snapshot, cameras);
#include <imgui.h>

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rulka/base/uuid.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/hud/viewport_rows.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/hud_area.hpp"

namespace rulka::ui {

// The tool options area of `tool` (header and the tool's panel), faded by
// `opacity` and disabled unless `enabled`, no taller than `max_height` (its
// panel scrolls inside); returns its rectangle. In help mode only help
// clicks reach it.
ScreenRect show_tool_options_frame(const HudArea& area, float opacity, bool enabled, ToolOptions& tools,
                                   const PanelContext& panel, bool help_mode, CommandId tool,
                                   float max_height = FLT_MAX);

// The node HUD over `area.size`: the object's name and its inspector in a
// scroll area that each object keeps its own position of.
ScreenRect show_scene_node_hud_frame(const HudArea& area, RenderSettingsWire& render_settings,
                                     const TimelineState& timeline, const PanelContext& panel,
                                     const std::optional<Uuid>& active);

// The camera view toggle and, with two or more scene cameras, the chooser
// arrow. `snapshot`: the camera view as the frame began; the toggle and the
// chooser write `render_settings.scene_camera_id` (the working copy,
// committed with the render settings) and `view.remembered_scene_camera`.
ScreenRect show_scene_camera_frame(const HudArea& area, RenderSettingsWire& render_settings, ViewState& view,
                                   const PanelContext& panel, const std::optional<Uuid>& snapshot,
                                   std::span<const SceneCameraEntry> cameras);

// What a click on the camera view toggle makes of the camera view: leaving a
// view remembers it; entering picks the active object if it is a listed
// camera, else the remembered one if listed, else the first listed camera.
void toggle_scene_camera_view(std::optional<Uuid>& view, std::optional<Uuid>& remembered,
                              const std::optional<Uuid>& snapshot, const std::optional<Uuid>& active_object,
                              std::span<const SceneCameraEntry> cameras);

// The slide of the timeline (`slide` 0..164 points up) and the bottom rows
// over it. The timeline's slot returns whether its close button flipped
// the timeline (true: it opened), which the caller follows with
// after_timeline_flip. The rows stand in `rows_viewport`, whose bottom the
// caller raised by the slide, so they rise with the timeline and stay in
// reach over it; no higher than `ceiling`.
inline constexpr float kTimelineSlide = 164.0f;
std::optional<bool> show_timeline_slot(float opacity, TimelineState& timeline, const PanelContext& panel,
                                       const ScreenRect& viewport, float slide);
void show_top_toolbar_slot(const TopToolbarAreas& areas, const std::array<float, 4>& rows_viewport, float ceiling);

}  // namespace rulka::ui
