#pragma once
// The top toolbar under the menu bar: primitive creation, scene creation,
// snap grid and subdivision groups from the left, tool buttons from the
// right edge. Everything is drawn anew each frame; a click acts at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct UiState;

void show_toolbar_panel(UiState& ui);
void show_create_primitive_buttons(UiState& ui);
void show_scene_create_buttons(UiState& ui);
void show_grid_button(UiState& ui);
void show_subdivision_group(UiState& ui);
void show_transform_popup_buttons(UiState& ui);
void show_toolbar_tools(UiState& ui);

// The version the toolbar's version label shows.
std::string_view build_version();

}  // namespace rulka::ui
