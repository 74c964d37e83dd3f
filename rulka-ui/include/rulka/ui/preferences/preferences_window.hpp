#pragma once
// The body of the preferences popup: the six interface preferences (the
// view's live copies; the shell saves them after the frame), the project unit
// and the reference picture (both document edits, one undo step each).
//
//   show_preferences_popup(button, [&] {
//     show_preferences_scroll_area(ui.view.preferences, ui.session.pending_reference_image, ui.shell,
//                                  panel_context(ui));
//   });
//
// Drawing commits nothing by itself: an edit is committed only in the frame
// of a click, a chosen entry, or the release of a slider. A slider drag
// waits in `DocumentSession::pending_reference_image` while a pointer button is held.
#include <cstdint>
#include <optional>
#include <string_view>

#include "rulka/core/document/project_model.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/ui_choices.hpp"

namespace rulka::ui {

struct PanelContext;
struct ShellRequests;

// At most this tall; a taller body scrolls.
inline constexpr float kPreferencesMaxHeight = 532.0f;
inline constexpr float kPreferencesWidth = 242.0f;

// The body inside a vertical scroll area at most 532 points high.
// `pending_reference` is the reference picture's staged copy; Import and
// Replace ask the shell for a file.
void show_preferences_scroll_area(InterfacePreferences& preferences,
                                  std::optional<ReferenceImageOverlay>& pending_reference, ShellRequests& shell,
                                  const PanelContext& panel);
// The body itself, top to bottom in one column.
void show_preferences(InterfacePreferences& preferences, std::optional<ReferenceImageOverlay>& pending_reference,
                      ShellRequests& shell, const PanelContext& panel);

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
