#pragma once
// The framed panels of the heads-up display, each in a HUD area
// (widgets/hud_area.hpp):
//
//   const HudLayout layout = hud_layout(viewport, {.studio = true, .scene_cameras = 2});
//   show_scene_camera_frame(HudArea{"rulka_scene_camera_control", layout.scene_camera_control}, ui, snapshot);
#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rulka/base/uuid.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/hud_area.hpp"

namespace rulka::ui {

// The tool options area of `tool` (header and the tool's panel), faded by
// `opacity` and disabled unless `enabled`; returns its rectangle.
ScreenRect show_tool_options_frame(const HudArea& area, float opacity, bool enabled, UiState& ui, CommandId tool);

// The node HUD over `area.size`: the object's name and its inspector in a
// scroll area that each object keeps its own position of.
ScreenRect show_scene_node_hud_frame(const HudArea& area, UiState& ui, const std::optional<Uuid>& active);

// The camera view toggle and, with two or more scene cameras, the chooser
// arrow. `snapshot`: the camera view as the frame began; the toggle and the
// chooser write `ui.session.render_settings.scene_camera_id` (committed with the
// render settings) and `ui.view.remembered_scene_camera`.
ScreenRect show_scene_camera_frame(const HudArea& area, UiState& ui, const std::optional<Uuid>& snapshot,
                                   std::span<const SceneCameraEntry> cameras);

// What a click on the camera view toggle makes of the camera view: leaving a
// view remembers it; entering picks the active object if it is a listed
// camera, else the remembered one if listed, else the first listed camera.
void toggle_scene_camera_view(std::optional<Uuid>& view, std::optional<Uuid>& remembered,
                              const std::optional<Uuid>& snapshot, const std::optional<Uuid>& active_object,
                              std::span<const SceneCameraEntry> cameras);

// The slides of the timeline (`slide` 0..164 points up) and the bottom rows
// under it.
inline constexpr float kTimelineSlide = 164.0f;
void show_timeline_slot(float opacity, UiState& ui, const ScreenRect& viewport, float slide);
void show_top_toolbar_slot(float slide, UiState& ui, const std::array<float, 4>& viewport);

}  // namespace rulka::ui
