#pragma once
// The keyboard shortcuts, read once per frame by `show_frame` in two parts.
// There is no key-binding table at run time: the file, Escape and history
// keys are always live; the modelling keys only while the pointer rests on
// the viewport, no text field has focus and help mode is off. The shortcut
// texts of the command table are labels, except the "Shift+" ones, which
// are bound here.
#include <cstdint>

#include "rulka/core/document/selection.hpp"
#include "rulka/ui/base/frame_keys.hpp"

namespace rulka::ui {

struct UiState;

// File keys, Escape, undo and redo. `text_focus` says a text field holds the
// keyboard: Escape is then the field's (it cancels the edit), the others
// stay live.
void run_always_live_shortcuts(UiState& ui, FrameEvents& events, bool text_focus);

// The gated modelling keys: Shift keys of the command table, Ctrl digits,
// plain keys, typed symbols. `text_focus` says a widget holds the keyboard.
void run_viewport_shortcuts(UiState& ui, FrameEvents& events, bool text_focus);

// The mode after `mode` in the Space cycle: object, vertex, edge, face,
// object; the other modes go to vertex.
SelectionMode next_cycle_mode(SelectionMode mode);

}  // namespace rulka::ui
