#pragma once
// Requests for another frame. ImGui 1.86 has no repaint request of its own:
// the interface asks here (a transition running, playback on a timer) and
// the application shell takes the request once per frame to set its next
// redraw deadline.
#include <optional>

struct ImGuiContext;

namespace rulka::ui {

// Another frame within `delay_seconds` (0: as soon as possible); the earliest
// request of a frame wins.
void request_repaint(ImGuiContext& context, double delay_seconds = 0.0);
// While a modal's dimming is still fading in, asks for the next frame: ImGui
// moves the fade only on frames it draws. Called once the frame is laid out.
void request_frames_for_fades(ImGuiContext& context);
// The earliest delay requested since the last call, and clears it.
std::optional<double> take_repaint_request(ImGuiContext& context);

}  // namespace rulka::ui
