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

// The menu of a primitive's menu button: create entry, segment presets and,
// for the torus, thickness presets.
struct PrimitiveOptions {
  const Localizer* localizer = nullptr;
  std::string_view name_id;  // "toolbar-cylinder" ...
  std::uint16_t* segments = nullptr;
  bool* create_requested = nullptr;
  float* thickness = nullptr;  // torus only
};
void show_primitive_options(const PrimitiveOptions& options);

inline constexpr std::uint16_t kSegmentPresets[] = {8, 12, 16, 24, 32, 48, 64, 96};
inline constexpr float kThicknessPresets[] = {0.12f, 0.20f, 0.28f, 0.36f, 0.44f};

// The version the toolbar's version label shows.
std::string_view build_version();

// "15°", "7.5°": whole angles without decimals, others with one.
std::string grid_angle_text(float degrees);

}  // namespace rulka::ui
