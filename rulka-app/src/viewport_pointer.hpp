#pragma once
// What the pointer did over the viewport, as the interface reported it in
// its frame output, turned into picks against the renderer's snapshot:
// the tools' points, hover highlight, paint strokes, click selection
// and region selection.
// Runs after the scene is synchronised and before the camera moves, so the
// picks see the picture the user clicked on.
#include <cstdint>
#include <optional>

#include "rulka/render/viewport/viewport_renderer.hpp"
#include "rulka/ui/shell/frame.hpp"

namespace rulka::app {

// Region tolerance in points by the interface's region kind.
inline constexpr float kRegionTolerancePoints[3] = {6.0f, 1.0f, 2.0f};
// Points on a face snap to a corner this near, in pixels.
inline constexpr float kToolPointRadius = 22.0f;

// `rect` is the viewport in physical pixels; the output's positions are in
// points and scale by `pixels_per_point`.
void apply_viewport_pointer(ui::UiState& ui, render::ViewportRenderer& renderer, const ui::FrameOutput& output,
                            const render::ViewportRect& rect, float pixels_per_point);

// The interface's view command; none, or a value it does not name, does
// nothing.
void apply_view_command(render::ViewportRenderer& renderer, ui::ViewCommand command);

}  // namespace rulka::app
