#pragma once
// The paint heads-up display: a small framed panel at the right edge of the
// viewport in paint mode. It sets what painting affects (brush cells, whole
// faces, whole objects), the brush size, the eyedropper, back-face skipping
// and whether the sidebar shows the paint panel, and offers a quick palette
// of up to 32 material slots. Its settings live in the view and tool
// options; the palette's
// actions are document commands.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/ui/base/motion.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

// The HUD's rectangle for the viewport (min x, min y, max x, max y): 164 in
// from the right edge, 258 below the top (or at `top`, below the column at
// the right), 150 wide, 426 high with the brush row and 382 without, and
// ending above `floor` (the rows along the bottom), where it is shorter and
// its content scrolls. None where the viewport is too narrow for it, or
// leaves it less than a row of the palette.
std::optional<ScreenRect> paint_hud_place(const std::array<float, 4> &viewport, PaintScope paint_scope,
                                          std::optional<float> top = std::nullopt, float floor = 1e9f);
ScreenRect paint_hud_rect(const std::array<float, 4> &viewport, PaintScope paint_scope);

// The palette's slots: the palette materials, then one empty slot (none),
// at most 32 in all.
std::vector<std::optional<Uuid>> paint_palette_slots(const Document &document);

struct PaletteSwatch {
  std::string name;
  Rgba8 color;
};

// The brush size as the slider keeps it: a whole number in 1..128; a value
// that is not finite goes back to the initial 16.
float snapped_brush_size(float size);

// How far the HUD has slid in, from the paint transition's frame: paint
// coming in shows at the eased progress and reacts; paint going out fades
// at 1 - progress and is inert; otherwise the HUD is not drawn.
struct PaintHudSlide {
  float opacity = 1.0f;  // 0..1, also the slide: (1 - opacity) x 164 to the right
  bool enabled = true;
};
std::optional<PaintHudSlide> paint_hud_slide(const TransitionFrame<OverlayKey> &frame);

// The HUD at `place` at opacity `t` (times the region's own), moved right
// by (1 - t) x 164, disabled unless `enabled`.
void show_paint_hud_slot(float t, bool enabled, ViewState &view, ToolOptions &tools, const PanelContext &panel,
                         const ScreenRect &place);
// Every frame: eases the paint transition (0.18 s) and draws the HUD at
// `place` (paint_hud_place) while paint mode is shown or fading out;
// nothing without a place.
void show_paint_hud_overlay(ViewState &view, ToolOptions &tools, const PanelContext &panel,
                            const std::optional<ScreenRect> &place);

// The framed content: scope row, toggle row, brush size, palette.
void show_paint_hud_body(ViewState &view, ToolOptions &tools, const PanelContext &panel);

}  // namespace rulka::ui
