#pragma once
// The timeline panel along the bottom of the viewport: header (close, clip
// picker, clip toolbar, auto key, add key, key menu), transport, one track
// per channel with the keys as diamonds, and the pose editor. Drawing never
// changes the document; every change goes through timeline_state.hpp on a
// user action of this frame.
//
//   show_timeline_window(ui.timeline, panel_context(ui), rect);  // the heads-up display slides and fades it
#include <array>
#include <optional>
#include <string_view>

#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

inline constexpr float kTimelineHeight = 164.0f;

// Where the panel put its channel tracks this frame (tests and tools that
// need to point at a frame), and whether its close button flipped the
// timeline (true: it opened), which the caller follows with
// after_timeline_flip.
struct TimelineLayout {
  std::array<std::optional<ScreenRect>, 3> tracks;  // position, rotation, scale
  std::optional<bool> flipped;
};

// The panel at `rect`; at the end of the frame, with no pointer button held
// and no active widget, the next animation edit starts a new undo step.
TimelineLayout show_timeline_window(TimelineState& timeline, const PanelContext& panel, ScreenRect rect);

// The top toolbar's animation button (32 x 28, glyph U+E792 at 16 px): opens
// or closes the timeline. Disabled while a modal tool that edits geometry is
// active, unless the timeline is open or help mode is on. True when
// pressed: the caller toggles the timeline.
bool show_timeline_toggle_button(const TimelineState& timeline, const PanelContext& panel, bool help_mode);

// A 22 x 22 button showing `glyph` from the outline icon font at 13 px, in
// the accent colour when `active`, else white; `hover_text` is its tooltip
// and help label.
ItemResponse add_timeline_icon_button(std::string_view glyph, std::string_view hover_text, bool active);

}  // namespace rulka::ui
