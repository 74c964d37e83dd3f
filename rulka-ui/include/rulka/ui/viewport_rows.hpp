#pragma once
// The rows over the lower edge of the viewport: the selection modes and the
// quick commands on the left (the transform state row and the selection
// controls box belong to the tool panels).
#include <array>

namespace rulka::ui {

struct UiState;

// `viewport`: min x, min y, max x, max y, already moved by the caller's
// timeline slide.
void show_top_toolbar(UiState& ui, const std::array<float, 4>& viewport);
void show_selection_mode_buttons(UiState& ui);
void show_quick_commands(UiState& ui);

}  // namespace rulka::ui
