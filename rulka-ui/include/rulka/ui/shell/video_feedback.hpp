#pragma once
// Video feedback: marks of the frame's key and pointer presses painted over
// everything, for screen recordings. Pointer marks fade in 0.72 s, key labels
// in 1.2 s; at most the newest 32 are kept.
#include <vector>

#include "rulka/ui/base/frame_keys.hpp"

namespace rulka::ui {

struct ViewState;
struct VideoFeedbackMark;

inline constexpr double kKeyMarkSeconds = 1.2;
inline constexpr double kPointerMarkSeconds = 0.72;
inline constexpr std::size_t kMaxVideoFeedbackMarks = 32;

// Drops every mark at or past its age limit, keeping the order of the rest.
void expire_video_feedback(std::vector<VideoFeedbackMark>& marks, double now);

// The label of a key press: the held modifiers' symbols (Ctrl, Alt, Shift,
// Super, in that order), then the key's name.
std::string video_feedback_key_label(const KeyPress& press);

// With the preference on: records the frame's presses (key repeats left
// out), expires old marks and keeps the newest 32. Off: drops every mark.
void update_video_feedback(ViewState& view, const FrameEvents& events, double now);

// Paints the marks on their own layer above every window; asks for another
// frame within 16 ms while any remains.
void paint_video_feedback(const ViewState& view, double now);

}  // namespace rulka::ui
