#pragma once
// The paint and material panel: edits the active material (name, colour,
// family preset, physical values), shows the material library as swatches,
// and offers the four material commands for the selection. Every reported
// change commits through the document's material commands in that frame.
#include <optional>

#include "rulka/core/document/material.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// A clone of the document's active material, none when it has none.
std::optional<Material> active_material_copy(const Document& document);

void show_paint_panel(std::optional<Material>& material, ViewState& view, const PanelContext& panel);

}  // namespace rulka::ui
