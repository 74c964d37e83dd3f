#pragma once
// The rows and popup bodies of the timeline panel, drawn by the inspector.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/core/document/animation.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// Widget ids from record ids, never from names.
inline void push_uuid_id(const Uuid& id) {
  const char* bytes = reinterpret_cast<const char*>(id.bytes.data());
  ImGui::PushID(bytes, bytes + id.bytes.size());
}

// First, previous key, previous frame, play/pause, stop, next frame, next
// key, last; the frame summary and the frame slider.
void show_timeline_transport(TimelineState& timeline, const PanelContext& panel,
                             const std::vector<std::int32_t>& key_frames, std::int32_t duration);
// One channel's label and track: keys as diamonds, scrubbing, key drags and
// the key context menu. Returns the track rectangle.
ScreenRect show_channel_track(TimelineState& timeline, const PanelContext& panel, TransformChannel channel,
                              const TransformAnimationClip& clip, const Uuid& primary);
// Current pose, selected keys (frame, nudge, value, interpolation) and the
// key selection buttons. `clip` is this frame's copy of the target clip.
void show_pose_editor(TimelineState& timeline, const PanelContext& panel, const TransformAnimationClip& clip);
// Cut, copy, paste and delete of the selected keys.
void show_key_menu(TimelineState& timeline, const PanelContext& panel);
// Frame rate, duration and the interpolation of new keys.
void show_clip_settings(TimelineState& timeline, const PanelContext& panel);
// Pre and post behaviour of each channel of the primary object's track.
void show_behavior_editor(TimelineState& timeline, const PanelContext& panel);

}  // namespace rulka::ui
