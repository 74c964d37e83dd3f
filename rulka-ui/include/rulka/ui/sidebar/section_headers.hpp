#pragma once
// The headers of the right sidebar's sections: a caption at the left and
// one 32 x 28 icon button at the right end of the row, both centred on it.
// The buttons carry their hover texts through attach_hover_help_text, so
// in help mode a label the help map knows makes them help targets.
#include <cstdint>

#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/ui_choices.hpp"

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct ViewState;

// Full -> Names -> Icons -> Full.
ActionLayout next_action_layout(ActionLayout layout);
// A layout's name ("actions-display-full", "-names", "-icons") and its UI
// icon (64, 65, 66), as the buttons that switch to it show them.
const char* action_layout_name_id(ActionLayout layout);
std::uint8_t action_layout_icon(ActionLayout layout);

// "actions-title" at 14 px; at the right, add_action_layout_button.
void show_actions_section_header(ViewState& view, const Localizer& localizer);
// The icon of the layout a click switches to (UI icon 64 + that layout's
// number) with that layout's name ("actions-display-...") as hover text; a
// click moves `action_layout` on to it.
ItemResponse add_action_layout_button(ViewState& view, const Localizer& localizer);

// "scene-outliner", small and muted; at the right, add_outliner_sort_button.
void show_outliner_header(ViewState& view, const Localizer& localizer);
// UI icon 34 with hover text "scene-sort"; a click switches the outliner
// between name order and scene order.
ItemResponse add_outliner_sort_button(ViewState& view, const Localizer& localizer);

// The heading "paint-title"; at the right, add_paint_hide_details_button.
void show_paint_section_header(ViewState& view, const Localizer& localizer);
// UI icon 68 with hover text "paint-hide-details"; a click hides the paint
// section, so in paint mode the sidebar closes.
ItemResponse add_paint_hide_details_button(ViewState& view, const Localizer& localizer);

}  // namespace rulka::ui
