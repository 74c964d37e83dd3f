#pragma once
// The body of the preferences popup: the six interface preferences (kept in
// UiState; the shell saves them after the frame), the project unit and the
// reference picture (both document edits, one undo step each).
//
//   show_preferences_popup(button, [&] { show_preferences_scroll_area(ui); });
//
// Drawing commits nothing by itself: an edit is committed only in the frame
// of a click, a chosen entry, or the release of a slider. A slider drag
// waits in `DocumentSession::pending_reference_image` while a pointer button is held.
#include <cstdint>
#include <string_view>

#include "rulka/core/document/project_model.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/ui_choices.hpp"

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct UiState;

// At most this tall; a taller body scrolls.
inline constexpr float kPreferencesMaxHeight = 532.0f;
inline constexpr float kPreferencesWidth = 242.0f;

// The body inside a vertical scroll area at most 532 points high.
void show_preferences_scroll_area(UiState& ui);
// The body itself, top to bottom in one column.
void show_preferences(UiState& ui);

// A 24-point row over the available width: the label at the left, a switch
// at the right. A click anywhere on it (or keyboard activation) flips `flag`
// and marks the response changed. In help mode a label with a topic opens
// the topic instead.
ItemResponse toggle_row(bool& flag, std::string_view label);

// Equal as the window compares them: flags, id, name, and the four floats by
// bit pattern (a NaN stored in a file equals itself, so drawing it commits
// nothing); the picture by identity, else by bytes.
bool same_reference_image(const ReferenceImageOverlay& a, const ReferenceImageOverlay& b);

}  // namespace rulka::ui
