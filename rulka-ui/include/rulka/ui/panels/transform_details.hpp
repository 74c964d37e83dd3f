#pragma once
// The Details section of the transform tools (Move, Resize, Rotate): the
// active selected object's position, scale and rotation as editable
// numbers, and the Center, Base and Reset origin buttons.
//
// The section commits only what the user changed this frame: an axis whose
// box reported no change is written back exactly as read, so opening the
// section (rotations shown in degrees, NaN fields, values off the grid)
// commits nothing. Edits of one object merge into one undo step.
#include <cstdint>
#include <string_view>

#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// Whether the section is open lives in `view`; the boxes step by the grid
// and the rotation snap of `tools`.
void show_origin_actions(ViewState& view, const ToolOptions& tools, const PanelContext& panel);

// Bits 0, 1, 2: the X, Y, Z box changed its value this frame.
using AxisChanges = std::uint8_t;

}  // namespace rulka::ui
