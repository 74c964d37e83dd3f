/*
 * Moves the timeline's current frame along with the clock while it plays. Starting playback stores
 * the time and the clip position it began at; later calls work the frame out from the time elapsed
 * since then, so uneven calls add up to no drift. Playback stops when the target clip is not in
 * the document or a "once" clip reaches its end.
 */
#include "rulka/ui/timeline/timeline_playback.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

namespace {

// NaN would pass through std::clamp, so it is caught before the cast. Flooring holds a frame until
// the next one begins: 29.9 gives 29.
std::int32_t saturating_frame(double frame) {
  if (std::isnan(frame)) return 0;
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::floor(frame), kMin, kMax));
}

void stop(TimelineState& timeline) {
  timeline.playing = false;
  timeline.playback_started = false;
  timeline.current_clip_time.reset();
}

}  // namespace

void advance_timeline_playback(TimelineState& timeline, const Document& document, double now) {
  if (!timeline.timeline_open) return;
  if (!timeline.playing) {
    timeline.playback_started = false;
    timeline.current_clip_time.reset();
    return;
  }
  const TransformAnimationClip* clip = nullptr;
  if (timeline.target_clip) {
    for (const TransformAnimationClip& candidate : document.model.animation.clips) {
      if (candidate.id == *timeline.target_clip) {
        clip = &candidate;
        break;
      }
    }
  }
  if (clip == nullptr) {
    stop(timeline);
    return;
  }
  const std::int32_t duration = clip->duration_frames;
  const double rate = std::max(1, clip->frame_rate);
  if (!timeline.playback_started) {
    const bool restart = clip->playback_mode == PlaybackMode::once && timeline.current_frame >= duration;
    timeline.playback_started = true;
    timeline.playback_start_time = now;
    // Frame 12 at 24 frames per second starts at 0.5 s; a "once" clip already at its end starts
    // again at 0.
    timeline.playback_start_clip_time = (restart ? 0.0 : static_cast<double>(timeline.current_frame)) / rate;
  }
  const double clip_time = timeline.playback_start_clip_time + std::max(0.0, now - timeline.playback_start_time);
  timeline.current_frame = saturating_frame(clip_time_to_frame(*clip, clip_time));
  timeline.current_clip_time = clip_time;
  if (clip->playback_mode != PlaybackMode::once || timeline.current_frame < duration) {
    // A clip at 24 frames per second asks for a repaint after 1/24 s, one at 240 after 1/60 s.
    if (ImGuiContext* context = ImGui::GetCurrentContext()) request_repaint(*context, 1.0 / std::min(rate, 60.0));
  } else {
    // A "once" clip at its end stops there; the next start begins at 0.
    timeline.playing = false;
    timeline.playback_started = false;
  }
}

}  // namespace rulka::ui
