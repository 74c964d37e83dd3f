#pragma once
// The windows and popups of the viewport overlays that this folder builds,
// mounted by single calls: the renderer options button with its popup (in
// the view controls row) and, over the viewport, the path render window,
// the SVG import dialog and the help window with its topic hand-over.
#include <array>

namespace rulka::ui {

struct RendererOptionsAreas;
struct UiState;

// The padding of the windows drawn over the viewport: the viewport area
// itself has none, and they would take that.
inline constexpr float kOverlayWindowPadding = 12.0f;

// The "viewport-renderer-options" button and its animated popup.
void show_renderer_options_button(const RendererOptionsAreas& areas);

// Called by the overlay hub after its own areas: draws the dialogs and takes
// the frame's help request as the current help topic.
void show_overlay_dialogs(UiState& ui, const std::array<float, 4>& viewport);

}  // namespace rulka::ui
