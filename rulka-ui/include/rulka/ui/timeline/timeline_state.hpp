#pragma once
// The timeline's state changes, as plain functions over the timeline's
// record that read the document and push their edits to the frame's
// requests; the panel draws and calls these, and tests call them directly,
// then run the commit step.
//
// Every key, value, interpolation, name, timing or behaviour change copies
// the whole animation library, changes the target clip in the copy and asks
// for it as an animation edit (commit_animation_edit), which the commit step
// merges with the animation edits before it into one undo step until a step
// ends (end_animation_step). Creating a clip and removing an object's
// animation are always steps of their own.
//
//   if (ui.timeline.timeline_open) sync_timeline_to_selection(ui.timeline, ui.document());
//   advance_timeline_playback(ui.timeline, ui.document(), now);
//   apply_timeline_preview(ui);
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/transform.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

struct UiState;

// The clip with this id, or null.
const TransformAnimationClip* find_clip(const AnimationLibrary& library, const Uuid& clip_id);
TransformAnimationClip* find_clip(AnimationLibrary& library, const Uuid& clip_id);
// The target clip when it is in the document's library, else null.
const TransformAnimationClip* timeline_target_clip(const TimelineState& timeline, const Document& document);

// Opens or closes the timeline. Playback stops and a viewport drag ends.
// Closing clears the document's animation cursor; opening leaves the active
// tool, shows the scene panel (closing the library page and UV tools), turns
// on preview-all and follows the selection.
void toggle_timeline(UiState& ui);
// The same in two halves: the timeline's own (true when it opened), then
// the viewport drag and the sidebar pages.
bool flip_timeline(TimelineState& timeline, const PanelContext& panel);
void after_timeline_flip(UiState& ui, bool opened);

// Follows the selection's primary object: keeps the target while the object
// and the clips that animate it are unchanged, else picks its remembered
// clip, the current target or its first clip (frame 0, playback off, no key
// selection on a change). Clamps the frame to the target clip's length and,
// after any document change, drops selected key ids the target clip lacks.
void sync_timeline_to_selection(TimelineState& timeline, const Document& document);

// The pose shown at the current frame with the document's staged overrides
// laid over it; empty without a target clip (overrides still apply).
IdMap<Transform> evaluate_timeline_pose(const TimelineState& timeline, const Document& document);

// Ends the animation step: the next animation edit opens a new step.
void end_animation_step(RequestQueue& requests);

// ---- Clips and keys

// A clip keyed at frame 0 with the pose of every selected object, named
// "Animation k" (the first k from count + 1 whose name is free), committed as
// its own step; auto key on, playhead at 30. Nothing without a selection.
void create_clip_for_selection(TimelineState& timeline, const PanelContext& panel);
// Keys the selected objects' shown pose at the current frame; selects the
// primary object's keys. One undo step.
void add_transform_key(TimelineState& timeline, const PanelContext& panel);
// Removes the primary object's track from the target clip (the clip goes
// when it has no track left), as its own step.
void remove_selected_object_animation(TimelineState& timeline, const PanelContext& panel);
void rename_target_clip(TimelineState& timeline, const PanelContext& panel, std::string name);

// Moves the selected keys by `offset` (clamped to the clip) and the playhead
// with them.
void nudge_selected_keys(TimelineState& timeline, const PanelContext& panel, std::int32_t offset);

// The frames holding a key of `object` in the clip, including its scene
// property keys of the clip; ascending, no repeats.
std::vector<std::int32_t> timeline_key_frames(const Document& document, const TransformAnimationClip& clip,
                                              const std::optional<Uuid>& object);

// ---- Transport and tracks

enum class TransportButton : std::uint8_t {
  first = 0,
  previous_key,
  previous_frame,
  play_pause,
  stop,
  next_frame,
  next_key,
  last,
};
// The effect of one transport button; changes only the frame and playback.
void press_transport(TimelineState& timeline, TransportButton button, const std::vector<std::int32_t>& key_frames,
                     std::int32_t duration);

// The frame under pointer x on a track from x0, `width` wide.
std::int32_t frame_at_track_position(float pointer_x, float x0, float width, std::int32_t duration);

// Starts dragging `key` (the key selection when it holds the key, else the
// key alone, which becomes the selection).
void begin_key_drag(TimelineState& timeline, const PanelContext& panel, const Uuid& key, std::int32_t key_frame);
// Places the dragged keys `dx` points from where they started on a track
// `width` wide; the playhead follows the grabbed key.
void update_key_drag(TimelineState& timeline, RequestQueue& requests, float dx, float width);
void end_key_drag(TimelineState& timeline, RequestQueue& requests);

// ---- Key menu and pose editor

enum class KeyMenuCommand : std::uint8_t { cut = 0, copy, paste, remove };
bool key_menu_command_enabled(const TimelineState& timeline, const Document& document, KeyMenuCommand command);
// Runs one command as its own undo step.
void run_key_menu_command(TimelineState& timeline, const PanelContext& panel, KeyMenuCommand command);

// Gives the key with this id on `channel` of every track of the target clip
// a new value. A non-finite component is refused (false, nothing changes).
bool set_key_value(TimelineState& timeline, const PanelContext& panel, TransformChannel channel, const Uuid& key,
                   Vector3 value);
// Gives every selected key of the target clip this interpolation.
void set_selected_keys_interpolation(TimelineState& timeline, const PanelContext& panel,
                                     KeyInterpolation interpolation);

// Selects the primary object's keys at the current frame, or all of them;
// empty without a primary object or track.
void select_keys_at_current_frame(TimelineState& timeline, const Document& document);
void select_all_object_keys(TimelineState& timeline, const Document& document);

// ---- Clip settings and behaviours

// Frame rate (clamped 1..240) and length (never shorter than the last key).
void set_clip_timing(TimelineState& timeline, const PanelContext& panel, std::int32_t frame_rate,
                     std::int32_t duration);
// Replaces the primary object's track in the target clip by `edited` when
// they differ (keys by bits, behaviours).
void set_object_track(TimelineState& timeline, const PanelContext& panel, const ObjectTransformTrack& edited);

// Three decimals with trailing zeros and a trailing point removed: 1.5, 2, -0.
std::string format_pose_number(float value);

}  // namespace rulka::ui
