#pragma once
// The project's reference picture over the viewport: decoded once per
// picture id into a texture, placed by fractions of the viewport and sized
// against the working width (viewport plus the sidebar), and, unless locked,
// dragged to a new place. The drag stages its copy in
// `DocumentSession::pending_reference_image`, which the frame commits as one undo
// step once no pointer button is held.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// Where the picture lies; none when a placement field or the aspect is not
// finite (nothing is drawn then).
std::optional<ScreenRect> reference_image_rect(const ReferenceImageOverlay& overlay,
                                               const std::array<float, 4>& viewport, float sidebar_width, float aspect);
// The tint alpha: opacity x 255 + 0.5, clamped to 0..255, truncated; none
// for a non-finite opacity.
std::optional<std::uint8_t> reference_image_alpha(float opacity);

// Brings the cache to the picture's id: decodes with `load` when the cache
// holds another id (or none); a failure is remembered for that id.
using ReferenceLoader = std::function<std::optional<GuiImage>(std::span<const std::uint8_t>)>;
void refresh_reference_texture(std::optional<ReferenceTextureCache>& cache, const ReferenceImageOverlay& overlay,
                               const ReferenceLoader& load);

// Draws the picture and runs its drag, in the viewport's window; true when
// the pointer is over it or drags it (the pointer is over the HUD then).
// `pending` is the staged copy (shown instead of the document's picture);
// `sidebar_width` is the width of the sidebar page beside the viewport.
bool show_reference_image(std::optional<ReferenceImageOverlay>& pending, UiCaches& caches, const PanelContext& panel,
                          const std::array<float, 4>& viewport, float sidebar_width);
bool show_reference_image(std::optional<ReferenceImageOverlay>& pending, UiCaches& caches, const PanelContext& panel,
                          const std::array<float, 4>& viewport, float sidebar_width, const ReferenceLoader& load);

}  // namespace rulka::ui
