#pragma once
// The view control bar over the viewport (projection, shading, textures,
// studio renderer switches, renderer options, gizmo) and the chip row of the
// info box. The bar writes the view flags and the render-settings working
// copy, which the overlays commit in the same frame.
#include "rulka/ui/dialogs/renderer_options.hpp"

namespace rulka {
struct Document;
}  // namespace rulka

namespace rulka::ui {

struct ToolOptions;
struct ViewState;

void show_view_controls(ViewState& view, const RendererOptionsAreas& renderer, bool wrapped = false);
// The active tool, the grid snap, the gizmo switch and the transform axes.
void show_viewport_info_chips(const Document& document, const ToolOptions& tools, const ViewState& view,
                              const Localizer& localizer);

}  // namespace rulka::ui
