#pragma once
// Lathe: a profile of points placed on the ground plane revolved into a new
// object. Its panel, where its points stand on the screen and how they are
// dragged, its status text and its create button, and what the renderer
// draws of it: the drawing plane, the profile and the revolved preview. The
// shell picks the points under a click with `pick_lathe_plane` and hands
// them to `lathe_click`.
#include <optional>
#include <string>

#include "rulka/render/overlay/lathe_preview.hpp"
#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_lathe_options(ToolOptions& tools, const ToolPanelInputs& in);
// The profile points lifted to z = 0 on the screen, drawn triangles or not.
ToolHandles place_lathe_points(const ToolOptions& tools, const Document& document, const HandleView& view);
// Widgets on the point nearest the pointer (and one held); the renderer
// draws the points.
HandleResult show_lathe_points(ToolOptions& tools, const HandleInputs& in);
// A picked point of the drawing plane while the Lathe is active: a new
// profile point, or point `index` moved.
void lathe_click(ToolOptions& tools, const Document& document, const request::ToolPoint& point);
// The profile plane's point under the pointer: radius and height.
std::optional<Vector2> pick_lathe_plane(const render::ViewportRenderer& renderer, const render::ViewportRect& rect,
                                        Vector2 pointer, float grid_step);
// What the renderer previews: its profile points with its segments, caps
// and profile subdivisions, while the tool works in object mode; none
// otherwise, which clears the preview.
std::optional<render::LathePreviewRequest> lathe_preview_request(const ToolOptions& tools, const Document& document,
                                                                 bool active);
void draw_lathe_in_viewport(const ToolOptions& tools, const Document& document, bool active,
                            render::ViewportRenderer& renderer);
void hover_lathe_plane(ToolOptions& tools, std::optional<Vector2> point);
// The profile and the cursor point go when any tool is left.
void drop_lathe_points(ToolOptions& tools);
std::string lathe_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

// Its footer: Create, Remove Last Point and Done in a row, and Create and
// Done as the compact layouts' icon stack.
void show_lathe_footer_box(ToolOptions& tools, const PanelContext& panel);
void show_lathe_footer_stack(ToolOptions& tools, const PanelContext& panel);

}  // namespace rulka::ui
