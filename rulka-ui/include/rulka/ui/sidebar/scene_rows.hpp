#pragma once
// The scene section's creation, view and lighting rows, and the view camera
// menu of the viewport's scene camera control. Each row is help-wrapped
// ("scene-create", "scene-view", "scene-light"); none keeps state.
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

#include "rulka/base/uuid.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// The hover help of a node kind: "empty" and "camera" have their own,
// every light kind shares one.
std::string_view scene_create_help_id(std::string_view kind);

// A button opening a menu below it, or a submenu entry when drawn inside an
// open menu. While `open`, draw the entries, then call end_menu_button.
struct MenuButton {
  bool in_menu = false;
  bool open = false;
  bool drawn = false;     // the button is this frame's last item (not while a submenu is open)
  ItemResponse response;  // the button, when drawn
  ImVec2 center{};        // of the button, for a glyph drawn on it
};
MenuButton begin_menu_button(const char *label, const char *popup_id, ImVec2 size = ImVec2(0.0f, 0.0f));
void end_menu_button(const MenuButton &button);

// Six buttons, one per node kind; a click adds the node (one undo step)
// and closes the menu.
void show_scene_add_menu(const PanelContext &panel);

// Entries of the view camera menu. Choosing the editor camera remembers the
// camera in use; choosing a camera makes it both the new and the
// remembered choice.
void show_view_camera_menu(const std::optional<Uuid> &current, std::optional<Uuid> &new_choice,
                           std::optional<Uuid> &remembered, const Localizer &localizer,
                           std::span<const SceneCameraEntry> cameras);

// The view camera arrow of the viewport's scene camera control: a caret
// menu button (a submenu entry inside a menu) holding the view camera menu,
// hover text "scene-node-view"; help-wrapped "scene-view".
void show_view_camera_arrow(const std::optional<Uuid> &current, std::optional<Uuid> &new_choice,
                            std::optional<Uuid> &remembered, const Localizer &localizer,
                            std::span<const SceneCameraEntry> cameras);

// "scene-node-lighting": turning it on also turns the studio renderer on;
// turning it off leaves the studio renderer alone. Returns whether clicked.
bool show_scene_lights_toggle(bool &uses_scene_lights, bool &studio_enabled, const Localizer &localizer);

// The scene section's rows: creation menu button, view label and combo,
// scene lights. Edits land in the render-settings working copy
// `render_settings` (the session's), which the frame commits.
void show_scene_rows(RenderSettingsWire &render_settings, const PanelContext &panel);

}  // namespace rulka::ui
