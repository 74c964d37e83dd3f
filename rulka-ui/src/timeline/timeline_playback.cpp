#include "rulka/ui/timeline/timeline_playback.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

namespace {

std::int32_t saturating_frame(double frame) {
  if (std::isnan(frame)) return 0;
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::floor(frame), kMin, kMax));
}

void stop(UiState& ui) {
  ui.timeline.playing = false;
  ui.timeline.playback_started = false;
  ui.timeline.current_clip_time.reset();
}

}  // namespace

void advance_timeline_playback(UiState& ui, double now) {
  if (!ui.timeline.timeline_open) return;
  if (!ui.timeline.playing) {
    ui.timeline.playback_started = false;
    ui.timeline.current_clip_time.reset();
    return;
  }
  const TransformAnimationClip* clip = nullptr;
  if (ui.timeline.target_clip) {
    for (const TransformAnimationClip& candidate : ui.document().model.animation.clips) {
      if (candidate.id == *ui.timeline.target_clip) {
        clip = &candidate;
        break;
      }
    }
  }
  if (clip == nullptr) {
    stop(ui);
    return;
  }
  const std::int32_t duration = clip->duration_frames;
  const double rate = std::max(1, clip->frame_rate);
  if (!ui.timeline.playback_started) {
    const bool restart = clip->playback_mode == PlaybackMode::once && ui.timeline.current_frame >= duration;
    ui.timeline.playback_started = true;
    ui.timeline.playback_start_time = now;
    ui.timeline.playback_start_clip_time = (restart ? 0.0 : static_cast<double>(ui.timeline.current_frame)) / rate;
  }
  const double clip_time = ui.timeline.playback_start_clip_time + std::max(0.0, now - ui.timeline.playback_start_time);
  ui.timeline.current_frame = saturating_frame(clip_time_to_frame(*clip, clip_time));
  ui.timeline.current_clip_time = clip_time;
  if (clip->playback_mode != PlaybackMode::once || ui.timeline.current_frame < duration) {
    if (ImGuiContext* context = ImGui::GetCurrentContext()) request_repaint(*context, 1.0 / std::min(rate, 60.0));
  } else {
    // A "once" clip at its end stops there; the next start begins at 0.
    ui.timeline.playing = false;
    ui.timeline.playback_started = false;
  }
}

}  // namespace rulka::ui
