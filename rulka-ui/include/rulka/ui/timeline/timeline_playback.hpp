#pragma once
// Timeline playback: the playback step of the frame, run while the timeline
// window is open. Playback runs on the GUI's input clock from the frame where
// it was started; a "once" clip at its end starts again from frame 0.
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// `now`: the GUI's input time in seconds. Asks for the next repaint after one
// clip frame, at most 60 a second.
void advance_timeline_playback(TimelineState& timeline, const Document& document, double now);

}  // namespace rulka::ui
