/*
 * Turns pointer and key events into short-lived on-screen marks: a growing, fading ring at a
 * pointer event, a labelled box near the bottom for a key press. The update step appends marks to
 * a list in the view state, then drops old and surplus ones; the paint step only reads that list.
 * Both need times from the same clock, since a mark's age is now minus its stored time.
 */
#include "rulka/ui/shell/video_feedback.hpp"

#include <imgui.h>

#include <algorithm>

#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

namespace {

bool expired(const VideoFeedbackMark& mark, double now) {
  // A mark with a position is a pointer mark; one without is a key mark.
  const double limit = mark.pointer ? kPointerMarkSeconds : kKeyMarkSeconds;
  return now - mark.time >= limit;
}

ImU32 with_alpha(int r, int g, int b, float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  // Adding 0.5 rounds to the nearest step: 0.24 gives 61.7, cut to 61.
  return IM_COL32(r, g, b, static_cast<int>(a * 255.0f + 0.5f));
}

}  // namespace

void expire_video_feedback(std::vector<VideoFeedbackMark>& marks, double now) {
  std::erase_if(marks, [&](const VideoFeedbackMark& mark) { return expired(mark, now); });
}

std::string video_feedback_key_label(const KeyPress& press) {
  std::string label;
  if (press.modifiers.ctrl) label += "\u2303";
  if (press.modifiers.alt) label += "\u2325";
  if (press.modifiers.shift) label += "\u21E7";
  if (press.modifiers.mac_cmd) label += "\u2318";
  return label + key_name(press.key);
}

void update_video_feedback(ViewState& view, const FrameEvents& events, double now) {
  if (!view.preferences.video_feedback) {
    view.video_feedback_marks.clear();
    return;
  }
  for (const FrameEvent& event : events.events) {
    if (event.kind == FrameEvent::Kind::pointer) {
      view.video_feedback_marks.push_back(VideoFeedbackMark{now, ImVec2(event.pointer.x, event.pointer.y), {}});
    } else if (!event.key.repeat) {
      view.video_feedback_marks.push_back(VideoFeedbackMark{now, std::nullopt, video_feedback_key_label(event.key)});
    }
  }
  expire_video_feedback(view.video_feedback_marks, now);
  auto& marks = view.video_feedback_marks;
  if (marks.size() > kMaxVideoFeedbackMarks) {
    // New marks go on the end, so the surplus is cut from the front, oldest first.
    marks.erase(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(marks.size() - kMaxVideoFeedbackMarks));
  }
}

void paint_video_feedback(const ViewState& view, double now) {
  if (view.video_feedback_marks.empty()) return;
  // The foreground list draws above every window: a layer of its own.
  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  ImFont* font = ImGui::GetFont();
  constexpr float kFontSize = 20.0f;
  float bottom = screen.y - 118.0f;
  for (const VideoFeedbackMark& mark : view.video_feedback_marks) {
    const float age = static_cast<float>(now - mark.time);
    if (mark.pointer) {
      // f falls from 1 to 0 over the mark's life, fading it, while g grows from 0.45 to 1.7, fast
      // at first. At half life f is 0.5 and g about 1.39, so the ring's radius is about 23.6.
      const float f = 1.0f - age / static_cast<float>(kPointerMarkSeconds);
      const float g = 1.25f * (1.0f - f * f) + 0.45f;
      painter.AddCircleFilled(*mark.pointer, 11.0f * g, with_alpha(255, 255, 0, 0.24f * f), 32);
      painter.AddCircle(*mark.pointer, 17.0f * g, with_alpha(255, 255, 0, 0.95f * f), 32, 3.0f);
      continue;
    }
    const ImVec2 text = font->CalcTextSizeA(kFontSize, FLT_MAX, 0.0f, mark.key_label.c_str());
    // Leaves 16 points each side of the text, but keeps short labels at least 54 wide.
    const float box_width = std::max(text.x + 32.0f, 54.0f);
    const ImVec2 min((screen.x - box_width) * 0.5f, bottom - 42.0f);
    const ImVec2 max(min.x + box_width, bottom);
    painter.AddRectFilled(min, max, IM_COL32(0, 0, 0, 194), 8.0f);
    painter.AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f), IM_COL32(255, 255, 255, 61),
                    8.0f, 0, 1.0f);
    painter.AddText(font, kFontSize, ImVec2(min.x + (box_width - text.x) * 0.5f, min.y + (42.0f - text.y) * 0.5f),
                    IM_COL32(255, 255, 255, 255), mark.key_label.c_str());
    // Box height 42 plus a gap of 8; later presses stack upwards.
    bottom -= 50.0f;
  }
  // Keeps the animation moving without input; the early return above ends it once no marks remain.
  request_repaint(*ImGui::GetCurrentContext(), 0.016);
}

}  // namespace rulka::ui
