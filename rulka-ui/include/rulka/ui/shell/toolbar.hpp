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

}  // namespace rulka::ui
