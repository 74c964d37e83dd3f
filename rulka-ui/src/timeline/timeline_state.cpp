/*
 * Keeps the timeline's target clip, current frame, key selection and key drag in step with the
 * document, and turns edits into requests. The document is only read here: an edit copies the
 * whole animation library, changes the target clip in the copy and queues that copy. Calls to
 * end_animation_step mark where a run of merging edits ends, which is how the many updates of one
 * key drag stay together. sync_timeline_to_selection is what picks the target clip and drops
 * selected keys that are gone, so the other functions work with the state it left.
 */
#include "rulka/ui/timeline/timeline_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "rulka/base/float.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/core/animation/track_upkeep.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/messages.hpp"

namespace rulka::ui {

namespace {

std::optional<Uuid> primary_object(const Document& document) { return selection_primary_object_id(document.selection); }

// Without a target clip the pose is empty. The clip time is set while playing, so it goes along
// with the whole-numbered current frame.
IdMap<Transform> sampled_pose(const TimelineState& timeline, const Document& document) {
  if (!timeline.target_clip) return {};
  return sample_clip_transforms(document.model.animation, document.model.objects, *timeline.target_clip,
                                timeline.current_frame, timeline.preview_all, timeline.object_clips,
                                timeline.current_clip_time);
}

bool clip_has_key(const TransformAnimationClip& clip, const Uuid& key) {
  for (const ObjectTransformTrack& track : clip.tracks) {
    for (const TransformChannel channel :
         {TransformChannel::position, TransformChannel::rotation, TransformChannel::scale}) {
      for (const VectorKeyframe& candidate : channel_keys(track, channel)) {
        if (candidate.id == key) return true;
      }
    }
  }
  return false;
}

// Id, frame and interpolation count as well as the value, so a key that was only moved in time is
// a difference.
bool same_key(const VectorKeyframe& a, const VectorKeyframe& b) {
  return a.id == b.id && a.frame == b.frame && a.interpolation == b.interpolation && same_bits(a.value.x, b.value.x) &&
         same_bits(a.value.y, b.value.y) && same_bits(a.value.z, b.value.z);
}

// Keys are compared by position, so the same keys in another order count as a change. The size
// check comes first because the loop indexes both lists with one counter. The object the track
// belongs to is not compared.
bool same_track(const ObjectTransformTrack& a, const ObjectTransformTrack& b) {
  for (const TransformChannel channel :
       {TransformChannel::position, TransformChannel::rotation, TransformChannel::scale}) {
    const auto& keys_a = channel_keys(a, channel);
    const auto& keys_b = channel_keys(b, channel);
    if (keys_a.size() != keys_b.size()) return false;
    for (std::size_t i = 0; i < keys_a.size(); ++i) {
      if (!same_key(keys_a[i], keys_b[i])) return false;
    }
    if (!(channel_behavior(a, channel) == channel_behavior(b, channel))) return false;
  }
  return true;
}

}  // namespace

// The result points into `library.clips`, so it is good only until that vector is changed or
// destroyed; null means no clip has the id.
const TransformAnimationClip* find_clip(const AnimationLibrary& library, const Uuid& clip_id) {
  for (const TransformAnimationClip& clip : library.clips) {
    if (clip.id == clip_id) return &clip;
  }
  return nullptr;
}

// For edits inside a copied library. Adding or removing clips while the pointer is held can leave
// it dangling.
TransformAnimationClip* find_clip(AnimationLibrary& library, const Uuid& clip_id) {
  for (TransformAnimationClip& clip : library.clips) {
    if (clip.id == clip_id) return &clip;
  }
  return nullptr;
}

// Null covers two cases callers treat alike: no clip is chosen, or the chosen one is no longer in
// the document.
const TransformAnimationClip* timeline_target_clip(const TimelineState& timeline, const Document& document) {
  return timeline.target_clip ? find_clip(document.model.animation, *timeline.target_clip) : nullptr;
}

namespace {
// a + b clamped to the 32-bit range.
std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  // The 64-bit sum cannot overflow: 2147483647 + 1 becomes 2147483648 and is then clamped back to
  // 2147483647.
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

// Returns the new open state, which after_timeline_flip needs for its part of the work on the
// other panels. Playback stops in both directions; only opening picks a target clip.
bool flip_timeline(TimelineState& timeline, const PanelContext& panel) {
  timeline.timeline_open = !timeline.timeline_open;
  timeline.playing = false;
  timeline.playback_started = false;
  if (!timeline.timeline_open) {
    panel.requests.push(request::TimelinePreview{});
    return false;
  }
  panel.requests.push(request::ActivateTool{CommandId::move});
  timeline.preview_all = true;
  sync_timeline_to_selection(timeline, panel.document);
  return true;
}

// The viewport drag ends on closing too, so this must stay ahead of the early return.
void after_timeline_flip(UiState& ui, bool opened) {
  end_viewport_drag(ui.view);
  if (!opened) return;
  // Opening switches to the scene panel as the Scene mode button does.
  dismiss_library_view(ui.library, ui.shell);
  ui.view.scene_panel_open = true;
  ui.view.uv_tools_open = false;
}

void toggle_timeline(UiState& ui) { after_timeline_flip(ui, flip_timeline(ui.timeline, panel_context(ui))); }

// Chooses the target clip again only when the primary object or the list of clips found for the
// selection has changed. A clip picked by other means therefore stays as long as both remain the
// same.
void sync_timeline_to_selection(TimelineState& timeline, const Document& document) {
  const std::optional<Uuid> primary = primary_object(document);
  std::vector<Uuid> ids = collect_selected_object_ids(document.model.animation.clips, primary, document.model.objects);
  if (primary != timeline.target_object || ids != timeline.timeline_followed_ids) {
    const auto in_ids = [&](const Uuid& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    std::optional<Uuid> chosen;
    // Without a primary object this is the end iterator, so the test below skips the remembered
    // clip without a second check.
    const auto remembered = primary ? timeline.object_clips.find(*primary) : timeline.object_clips.end();
    if (remembered != timeline.object_clips.end() && in_ids(remembered->second)) {
      // Order of choice: the clip last used with this object, then the current target, then the
      // first in the list. With ids {A, B}, B remembered and A current, B wins; if nothing is
      // remembered, A stays.
      chosen = remembered->second;
    } else if (timeline.target_clip && in_ids(*timeline.target_clip)) {
      chosen = timeline.target_clip;
    } else if (!ids.empty()) {
      chosen = ids.front();
    }
    // If only the list of ids changed and the choice is the same, the frame, playback and key
    // selection are left alone.
    if (chosen != timeline.target_clip || primary != timeline.target_object) {
      timeline.current_frame = 0;
      timeline.playing = false;
      timeline.selected_keys.clear();
    }
    timeline.target_clip = chosen;
    timeline.target_object = primary;
    timeline.timeline_followed_ids = std::move(ids);
  }
  // Runs on every call, so a target set elsewhere is also remembered for this object.
  if (primary && timeline.target_clip) timeline.object_clips[*primary] = *timeline.target_clip;
  const TransformAnimationClip* clip = timeline_target_clip(timeline, document);
  // The duration itself is a valid frame: a clip of 60 frames allows 0 to 60. Without a clip only
  // 0 is left.
  timeline.current_frame = std::clamp(timeline.current_frame, 0, clip ? clip->duration_frames : 0);
  // The search through the clip is needed only after the document has changed, for example when an
  // edit has removed a selected key. A missing clip drops the whole selection.
  if (document.revision != timeline.timeline_revision) {
    std::erase_if(timeline.selected_keys,
                  [&](const Uuid& key) { return clip == nullptr || !clip_has_key(*clip, key); });
    timeline.timeline_revision = document.revision;
  }
}

// Overrides are written over the sampled pose, so an object that has both shows its override, and
// objects the clip does not hold are added.
IdMap<Transform> evaluate_timeline_pose(const TimelineState& timeline, const Document& document) {
  IdMap<Transform> pose = sampled_pose(timeline, document);
  for (const auto& [object, transform] : document.transform_overrides) pose[object] = transform;
  return pose;
}

namespace {
// Stops playback and asks for `library` as one animation edit that merges
// with the previous one while the stored coalescing key is unchanged.
void commit_animation_edit(TimelineState& timeline, RequestQueue& requests, AnimationLibrary library) {
  timeline.playing = false;
  requests.push(request::AnimationEdit{std::move(library)});
}

// Copies the library, applies `change` to the target clip in the copy and
// asks for it; false (nothing asked) when the target is not in the library.
bool edit_target_clip(TimelineState& timeline, const PanelContext& panel,
                      const std::function<void(TransformAnimationClip&)>& change) {
  if (!timeline.target_clip) return false;
  // The clip is looked up in the copy, not in the document, so `change` never touches the
  // document's own data.
  AnimationLibrary copy = panel.document.model.animation;
  TransformAnimationClip* clip = find_clip(copy, *timeline.target_clip);
  if (clip == nullptr) return false;
  // `change` runs here, before the function returns, and not at all when the result is false.
  // Callers rely on this when their lambdas fill in local variables by reference.
  change(*clip);
  commit_animation_edit(timeline, panel.requests, std::move(copy));
  return true;
}
}  // namespace

void end_animation_step(RequestQueue& requests) { requests.push(request::EndAnimationStep{}); }

// Builds a clip with one pose at frame 0 for the objects collected from the selection. It does not
// set the target clip itself; the request carries the new clip's id along with the library.
void create_clip_for_selection(TimelineState& timeline, const PanelContext& panel) {
  const std::vector<ClipTarget> targets =
      collect_clip_targets(panel.document.model.objects, panel.document.selection.object_ids, panel.document.selection,
                           evaluate_timeline_pose(timeline, panel.document));
  if (targets.empty()) return;
  AnimationLibrary copy = panel.document.model.animation;
  std::string name;
  // Counting starts after the number of clips: with two clips it tries 3, and 4 if that name is
  // taken. The message text must vary with the index for the search to end.
  for (std::uint64_t k = copy.clips.size() + 1;; ++k) {
    name = format_message_args1(panel.localizer, "timeline-new-name", {"index", std::to_string(k)});
    const bool taken = std::any_of(copy.clips.begin(), copy.clips.end(),
                                   [&](const TransformAnimationClip& clip) { return clip.name == name; });
    if (!taken) break;
  }
  TransformAnimationClip clip = new_animation_clip(std::move(name));
  for (const ClipTarget& target : targets) {
    // The ids of the keys written; a new clip selects none of them.
    (void)key_object_transform(clip, target.object_id, 0, target.transform, timeline.new_key_interpolation);
    // Remembered per object, so sync_timeline_to_selection prefers the new clip once the library
    // containing it is in the document.
    timeline.object_clips[target.object_id] = clip.id;
  }
  // Copied out first, because the clip is moved into the library before the request needs its id.
  const Uuid clip_id = clip.id;
  copy.clips.push_back(std::move(clip));
  panel.requests.push(request::CreateClip{std::move(copy), clip_id});
}

// Keys the pose as it is shown, transform overrides included, so a change not yet keyed is what
// gets written. The step is ended before and after, which keeps this edit apart from its
// neighbours.
void add_transform_key(TimelineState& timeline, const PanelContext& panel) {
  const std::vector<ClipTarget> targets =
      collect_clip_targets(panel.document.model.objects, panel.document.selection.object_ids, panel.document.selection,
                           evaluate_timeline_pose(timeline, panel.document));
  const std::int32_t frame = timeline.current_frame;
  const std::optional<Uuid> primary = primary_object(panel.document);
  IdSet new_selection;
  end_animation_step(panel.requests);
  // False only without a target clip: then there is nothing to key.
  (void)edit_target_clip(timeline, panel, [&](TransformAnimationClip& clip) {
    for (const ClipTarget& target : targets) {
      IdSet ids = key_object_transform(clip, target.object_id, frame, target.transform, timeline.new_key_interpolation);
      // All the targets get keys, but only those written for the primary object become the
      // selection.
      if (target.object_id == primary) new_selection = std::move(ids);
    }
  });
  // The pose was taken above with the overrides already in it, so clearing them comes after the
  // keys are queued.
  panel.requests.push(request::ClearTransformOverrides{});
  timeline.selected_keys = std::move(new_selection);
  end_animation_step(panel.requests);
}

// Sends the object's id with the changed library and needs both a target clip and a primary
// object.
void remove_selected_object_animation(TimelineState& timeline, const PanelContext& panel) {
  const std::optional<Uuid> primary = primary_object(panel.document);
  if (!timeline.target_clip || !primary) return;
  AnimationLibrary copy = panel.document.model.animation;
  remove_object_from_clip(copy, *timeline.target_clip, *primary);
  panel.requests.push(request::RemoveObjectAnimation{std::move(copy), *primary});
}

void rename_target_clip(TimelineState& timeline, const PanelContext& panel, std::string name) {
  // Without a target clip there is no name field to type into.
  (void)edit_target_clip(timeline, panel, [&](TransformAnimationClip& clip) { clip.name = std::move(name); });
}

// The amount actually applied may differ from `offset`, so the current frame moves by the returned
// amount and stays with the keys. Only the lower bound is kept here; sync_timeline_to_selection
// clamps to the duration.
void nudge_selected_keys(TimelineState& timeline, const PanelContext& panel, std::int32_t offset) {
  const IdSet selection = timeline.selected_keys;
  std::int32_t applied = 0;
  // Without a target clip nothing moves and `applied` stays 0.
  (void)edit_target_clip(timeline, panel,
                         [&](TransformAnimationClip& clip) { applied = move_selected_keys(clip, selection, offset); });
  timeline.current_frame = std::max(saturating_add(timeline.current_frame, applied), 0);
}

// Adds the frames of the object's property keys that belong to this clip to those from
// clip_key_frames. Without an object, the latter are returned as they come.
std::vector<std::int32_t> timeline_key_frames(const Document& document, const TransformAnimationClip& clip,
                                              const std::optional<Uuid>& object) {
  std::vector<std::int32_t> frames = clip_key_frames(clip, object);
  if (!object) return frames;
  for (const SceneObject& candidate : document.model.objects) {
    if (candidate.id != *object || !candidate.components) continue;
    for (const ScenePropertyKey& key : candidate.components->property_keys) {
      if (key.clip_id == clip.id) frames.push_back(key.frame);
    }
  }
  // std::unique drops only neighbouring repeats, so sorting comes first: {0, 10, 10, 5} becomes
  // {0, 5, 10}.
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

void press_transport(TimelineState& timeline, TransportButton button, const std::vector<std::int32_t>& key_frames,
                     std::int32_t duration) {
  if (button == TransportButton::play_pause) {
    timeline.playing = !timeline.playing;
    // Makes the next advance_timeline_playback take a new start time and start from the current
    // frame. Without it, resumed playback would count the pause as elapsed time.
    timeline.playback_started = false;
    return;
  }
  timeline.playing = false;
  const std::int32_t frame = timeline.current_frame;
  switch (button) {
    case TransportButton::first:
    case TransportButton::stop: timeline.current_frame = 0; break;
    // The comparison is strict, so repeated presses keep moving: with keys {0, 10, 20}, frame 20
    // goes to 10 and then to 0. With no earlier key the result is 0. The list need not be sorted.
    case TransportButton::previous_key: {
      std::int32_t target = 0;
      for (const std::int32_t key : key_frames) {
        if (key < frame) target = std::max(target, key);
      }
      timeline.current_frame = target;
      break;
    }
    case TransportButton::previous_frame: timeline.current_frame = std::max(saturating_add(frame, -1), 0); break;
    case TransportButton::next_frame: timeline.current_frame = std::min(saturating_add(frame, 1), duration); break;
    // With keys {0, 10, 20}, frame 12 goes to 20, and from 20 the press leads to the end of the
    // clip.
    case TransportButton::next_key: {
      std::optional<std::int32_t> target;
      for (const std::int32_t key : key_frames) {
        if (key > frame && (!target || key < *target)) target = key;
      }
      timeline.current_frame = target.value_or(duration);
      break;
    }
    case TransportButton::last: timeline.current_frame = duration; break;
    // Already handled by the early return; listed so that the switch names this button too.
    case TransportButton::play_pause: break;
  }
}

namespace {

// Halves round away from zero, 2.5 to 3 and -2.5 to -3, so drags to the left and right behave
// alike.
std::int32_t saturating_round(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::round(value),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

// With x0 100, width 200 and duration 60, a pointer at 150 is a quarter of the way and gives frame
// 15. Positions outside the track give 0 or the duration, which lets a scrub run past the edges.
std::int32_t frame_at_track_position(float pointer_x, float x0, float width, std::int32_t duration) {
  const double t = width > 0.0f ? std::clamp((static_cast<double>(pointer_x) - x0) / width, 0.0, 1.0) : 0.0;
  return saturating_round(static_cast<double>(duration) * (std::isnan(t) ? 0.0 : t));
}

void begin_key_drag(TimelineState& timeline, const PanelContext& panel, const Uuid& key, std::int32_t key_frame) {
  end_animation_step(panel.requests);
  // Grabbing a key outside the selection makes it the only selected one; grabbing a selected key
  // moves the whole selection.
  if (!timeline.selected_keys.contains(key)) timeline.selected_keys = IdSet{key};
  // Keeps the library and selection as they were at the start, so that each update can begin again
  // from them.
  timeline.key_drag = KeyDragRecord{panel.document.model.animation, timeline.selected_keys, key_frame, key};
  timeline.playing = false;
}

// `dx` is the whole distance since the press, not the step since the last call. With 120 frames
// over 400 px, 50 px is an offset of 15, applied to the keys' original frames; applying it to
// already moved keys would add it up again and again.
void update_key_drag(TimelineState& timeline, RequestQueue& requests, float dx, float width) {
  if (!timeline.key_drag || !timeline.target_clip) return;
  AnimationLibrary copy = timeline.key_drag->library;
  TransformAnimationClip* clip = find_clip(copy, *timeline.target_clip);
  if (clip == nullptr) return;
  const double ratio = width > 0.0f ? static_cast<double>(dx) / width : 0.0;
  const std::int32_t offset = saturating_round(static_cast<double>(clip->duration_frames) * ratio);
  const std::int32_t applied = move_selected_keys(*clip, timeline.key_drag->keys, offset);
  // Follows the grabbed key by the offset actually applied: grabbed at frame 10 and moved by 15,
  // the current frame is 25.
  timeline.current_frame = saturating_add(timeline.key_drag->grabbed_frame, applied);
  commit_animation_edit(timeline, requests, std::move(copy));
}

// The last update has already queued the final library, so only the record is dropped and the step
// closed.
void end_key_drag(TimelineState& timeline, RequestQueue& requests) {
  timeline.key_drag.reset();
  end_animation_step(requests);
}

// Paste depends on the clipboard, a target clip and a primary object; the other commands ask only
// for selected keys.
bool key_menu_command_enabled(const TimelineState& timeline, const Document& document, KeyMenuCommand command) {
  if (command == KeyMenuCommand::paste) {
    return !timeline.key_clipboard.empty() && timeline_target_clip(timeline, document) != nullptr &&
           primary_object(document).has_value();
  }
  return !timeline.selected_keys.empty();
}

void run_key_menu_command(TimelineState& timeline, const PanelContext& panel, KeyMenuCommand command) {
  end_animation_step(panel.requests);
  // Cut runs this block and the next. Copying has to come first because the removal clears the
  // selection it reads. Without a target clip the clipboard keeps its former contents.
  if (command == KeyMenuCommand::cut || command == KeyMenuCommand::copy) {
    if (const TransformAnimationClip* clip = timeline_target_clip(timeline, panel.document)) {
      timeline.key_clipboard = copy_selected_keys(*clip, timeline.selected_keys);
    }
  }
  if (command == KeyMenuCommand::cut || command == KeyMenuCommand::remove) {
    const IdSet selection = timeline.selected_keys;
    // No target clip: nothing to change.
    (void)edit_target_clip(timeline, panel,
                           [&](TransformAnimationClip& clip) { delete_selected_keys(clip, selection); });
    timeline.selected_keys.clear();
  }
  if (command == KeyMenuCommand::paste) {
    const std::optional<Uuid> primary = primary_object(panel.document);
    IdSet written;
    if (primary) {
      const std::int32_t base = timeline.current_frame;
      // No target clip: nothing to change.
      (void)edit_target_clip(timeline, panel, [&](TransformAnimationClip& clip) {
        written = paste_keys(clip, *primary, base, timeline.key_clipboard);
      });
    }
    // The pasted keys become the selection, ready to be nudged or dragged; if nothing was pasted
    // the selection ends up empty.
    timeline.selected_keys = std::move(written);
  }
  end_animation_step(panel.requests);
}

// True means that an edit was queued, which depends on the target clip and finite values, not on
// whether a key with this id was found.
bool set_key_value(TimelineState& timeline, const PanelContext& panel, TransformChannel channel, const Uuid& key,
                   Vector3 value) {
  // A typed "nan" or "inf" would pose objects at non-finite values.
  if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) return false;
  return edit_target_clip(timeline, panel, [&](TransformAnimationClip& clip) {
    // The caller gives a key id but no object, so the tracks of all objects are searched in the
    // given channel.
    for (ObjectTransformTrack& track : clip.tracks) {
      for (VectorKeyframe& candidate : channel_keys(track, channel)) {
        if (candidate.id == key) candidate.value = value;
      }
    }
  });
}

void set_selected_keys_interpolation(TimelineState& timeline, const PanelContext& panel,
                                     KeyInterpolation interpolation) {
  // No target clip: nothing to change.
  (void)edit_target_clip(timeline, panel, [&](TransformAnimationClip& clip) {
    for (ObjectTransformTrack& track : clip.tracks) {
      for (const TransformChannel channel :
           {TransformChannel::position, TransformChannel::rotation, TransformChannel::scale}) {
        for (VectorKeyframe& candidate : channel_keys(track, channel)) {
          if (timeline.selected_keys.contains(candidate.id)) candidate.interpolation = interpolation;
        }
      }
    }
  });
}

namespace {

// An empty `frame` takes the keys of all frames. The old selection is replaced in every case, so
// without a primary object, clip or track it becomes empty.
void select_object_keys(TimelineState& timeline, const Document& document, const std::optional<std::int32_t>& frame) {
  IdSet selection;
  const std::optional<Uuid> primary = primary_object(document);
  const TransformAnimationClip* clip = timeline_target_clip(timeline, document);
  if (primary && clip) {
    if (const ObjectTransformTrack* track = find_object_track(*clip, *primary)) {
      for (const TransformChannel channel :
           {TransformChannel::position, TransformChannel::rotation, TransformChannel::scale}) {
        for (const VectorKeyframe& key : channel_keys(*track, channel)) {
          if (!frame || key.frame == *frame) selection.insert(key.id);
        }
      }
    }
  }
  timeline.selected_keys = std::move(selection);
}

}  // namespace

void select_keys_at_current_frame(TimelineState& timeline, const Document& document) {
  select_object_keys(timeline, document, timeline.current_frame);
}
void select_all_object_keys(TimelineState& timeline, const Document& document) {
  select_object_keys(timeline, document, std::nullopt);
}

void set_clip_timing(TimelineState& timeline, const PanelContext& panel, std::int32_t frame_rate,
                     std::int32_t duration) {
  // No target clip: nothing to change.
  (void)edit_target_clip(timeline, panel, [&](TransformAnimationClip& clip) {
    // A typed 0 becomes 1 and 500 becomes 240. Playback divides by the rate, so it must not reach
    // zero.
    clip.frame_rate = std::clamp(frame_rate, 1, 240);
    set_clip_duration(clip, std::max(duration, 1));
  });
}

void set_object_track(TimelineState& timeline, const PanelContext& panel, const ObjectTransformTrack& edited) {
  const std::optional<Uuid> primary = primary_object(panel.document);
  const TransformAnimationClip* current = timeline_target_clip(timeline, panel.document);
  if (!primary || current == nullptr) return;
  const ObjectTransformTrack* track = find_object_track(*current, *primary);
  // An unchanged track returns here, before edit_target_clip would stop playback and queue an
  // edit. A missing track is not created.
  if (track == nullptr || same_track(*track, edited)) return;
  // No target clip: nothing to change.
  (void)edit_target_clip(timeline, panel, [&](TransformAnimationClip& clip) {
    if (ObjectTransformTrack* target = find_object_track(clip, *primary)) *target = edited;
  });
}

std::string format_pose_number(float value) {
  // The largest float has 39 digits before the point; with a sign, the point and three decimals
  // that is 44 characters, well within the buffer.
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
  std::string out(text);
  if (out.find('.') == std::string::npos) return out;  // inf, nan
  while (!out.empty() && out.back() == '0') out.pop_back();
  // 1.5 is printed as "1.500" and ends as "1.5"; 2 is printed as "2.000", is cut to "2." and loses
  // its point here.
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace rulka::ui
