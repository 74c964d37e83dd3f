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

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct UiState;

void show_origin_actions(UiState& ui);

// Bits 0, 1, 2: the X, Y, Z box changed its value this frame.
using AxisChanges = std::uint8_t;

// Caption and three axis fields in equal columns. A drag snaps to `step`
// (when above 0); a typed value is kept as typed; a non-finite entry leaves
// the value alone.
AxisChanges show_xyz_editor(std::string_view caption, float& x, float& y, float& z, float step,
                            std::string_view suffix);
// One framed axis field; true when the user changed the value.
bool show_axis_value_field(char axis, float& value, float step, std::string_view suffix, unsigned color);
// Center, Base, Reset; returns 0, 1, 2 for the clicked one, 255 for none.
std::uint8_t show_origin_buttons(const Localizer& localizer, bool reset_enabled);

}  // namespace rulka::ui
