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

std::optional<Uuid> primary_object(const UiState& ui) { return selection_primary_object_id(ui.document().selection); }

IdMap<Transform> sampled_pose(const UiState& ui) {
  if (!ui.timeline.target_clip) return {};
  return sample_clip_transforms(ui.document().model.animation, ui.document().model.objects, *ui.timeline.target_clip,
                                ui.timeline.current_frame, ui.timeline.preview_all, ui.timeline.object_clips,
                                ui.timeline.current_clip_time);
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

bool same_key(const VectorKeyframe& a, const VectorKeyframe& b) {
  return a.id == b.id && a.frame == b.frame && a.interpolation == b.interpolation && same_bits(a.value.x, b.value.x) &&
         same_bits(a.value.y, b.value.y) && same_bits(a.value.z, b.value.z);
}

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

const TransformAnimationClip* find_clip(const AnimationLibrary& library, const Uuid& clip_id) {
  for (const TransformAnimationClip& clip : library.clips) {
    if (clip.id == clip_id) return &clip;
  }
  return nullptr;
}

TransformAnimationClip* find_clip(AnimationLibrary& library, const Uuid& clip_id) {
  for (TransformAnimationClip& clip : library.clips) {
    if (clip.id == clip_id) return &clip;
  }
  return nullptr;
}

const TransformAnimationClip* timeline_target_clip(const UiState& ui) {
  return ui.timeline.target_clip ? find_clip(ui.document().model.animation, *ui.timeline.target_clip) : nullptr;
}

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

void toggle_timeline(UiState& ui) {
  ui.timeline.timeline_open = !ui.timeline.timeline_open;
  ui.timeline.playing = false;
  ui.timeline.playback_started = false;
  end_viewport_drag(ui.view);
  if (!ui.timeline.timeline_open) {
    ui.session.requests.push(request::TimelinePreview{});
    return;
  }
  // Opening switches to the scene panel as the Scene mode button does.
  dismiss_library_view(ui.library, ui.shell);
  ui.view.scene_panel_open = true;
  ui.view.uv_tools_open = false;
  ui.session.requests.push(request::ActivateTool{CommandId::move});
  ui.timeline.preview_all = true;
  sync_timeline_to_selection(ui);
}

void sync_timeline_to_selection(UiState& ui) {
  const std::optional<Uuid> primary = primary_object(ui);
  std::vector<Uuid> ids =
      collect_selected_object_ids(ui.document().model.animation.clips, primary, ui.document().model.objects);
  if (primary != ui.timeline.target_object || ids != ui.timeline.timeline_followed_ids) {
    const auto in_ids = [&](const Uuid& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    std::optional<Uuid> chosen;
    const auto remembered = primary ? ui.timeline.object_clips.find(*primary) : ui.timeline.object_clips.end();
    if (remembered != ui.timeline.object_clips.end() && in_ids(remembered->second)) {
      chosen = remembered->second;
    } else if (ui.timeline.target_clip && in_ids(*ui.timeline.target_clip)) {
      chosen = ui.timeline.target_clip;
    } else if (!ids.empty()) {
      chosen = ids.front();
    }
    if (chosen != ui.timeline.target_clip || primary != ui.timeline.target_object) {
      ui.timeline.current_frame = 0;
      ui.timeline.playing = false;
      ui.timeline.selected_keys.clear();
    }
    ui.timeline.target_clip = chosen;
    ui.timeline.target_object = primary;
    ui.timeline.timeline_followed_ids = std::move(ids);
  }
  if (primary && ui.timeline.target_clip) ui.timeline.object_clips[*primary] = *ui.timeline.target_clip;
  const TransformAnimationClip* clip = timeline_target_clip(ui);
  ui.timeline.current_frame = std::clamp(ui.timeline.current_frame, 0, clip ? clip->duration_frames : 0);
  if (ui.document().revision != ui.timeline.timeline_revision) {
    std::erase_if(ui.timeline.selected_keys,
                  [&](const Uuid& key) { return clip == nullptr || !clip_has_key(*clip, key); });
    ui.timeline.timeline_revision = ui.document().revision;
  }
}

IdMap<Transform> evaluate_timeline_pose(const UiState& ui) {
  IdMap<Transform> pose = sampled_pose(ui);
  for (const auto& [object, transform] : ui.document().transform_overrides) pose[object] = transform;
  return pose;
}

void commit_animation_edit(UiState& ui, AnimationLibrary library) {
  ui.timeline.playing = false;
  ui.session.requests.push(request::AnimationEdit{std::move(library)});
}

bool edit_target_clip(UiState& ui, const std::function<void(TransformAnimationClip&)>& change) {
  if (!ui.timeline.target_clip) return false;
  AnimationLibrary copy = ui.document().model.animation;
  TransformAnimationClip* clip = find_clip(copy, *ui.timeline.target_clip);
  if (clip == nullptr) return false;
  change(*clip);
  commit_animation_edit(ui, std::move(copy));
  return true;
}

void end_animation_step(UiState& ui) { ui.session.requests.push(request::EndAnimationStep{}); }

void create_clip_for_selection(UiState& ui) {
  const std::vector<ClipTarget> targets =
      collect_clip_targets(ui.document().model.objects, ui.document().selection.object_ids, ui.document().selection,
                           evaluate_timeline_pose(ui));
  if (targets.empty()) return;
  AnimationLibrary copy = ui.document().model.animation;
  std::string name;
  for (std::uint64_t k = copy.clips.size() + 1;; ++k) {
    name = format_message_args1(ui.localizer, "timeline-new-name", {"index", std::to_string(k)});
    const bool taken = std::any_of(copy.clips.begin(), copy.clips.end(),
                                   [&](const TransformAnimationClip& clip) { return clip.name == name; });
    if (!taken) break;
  }
  TransformAnimationClip clip = new_animation_clip(std::move(name));
  for (const ClipTarget& target : targets) {
    // The ids of the keys written; a new clip selects none of them.
    (void)key_object_transform(clip, target.object_id, 0, target.transform, ui.timeline.new_key_interpolation);
    ui.timeline.object_clips[target.object_id] = clip.id;
  }
  const Uuid clip_id = clip.id;
  copy.clips.push_back(std::move(clip));
  ui.session.requests.push(request::CreateClip{std::move(copy), clip_id});
}

void add_transform_key(UiState& ui) {
  const std::vector<ClipTarget> targets =
      collect_clip_targets(ui.document().model.objects, ui.document().selection.object_ids, ui.document().selection,
                           evaluate_timeline_pose(ui));
  const std::int32_t frame = ui.timeline.current_frame;
  const std::optional<Uuid> primary = primary_object(ui);
  IdSet new_selection;
  end_animation_step(ui);
  // False only without a target clip: then there is nothing to key.
  (void)edit_target_clip(ui, [&](TransformAnimationClip& clip) {
    for (const ClipTarget& target : targets) {
      IdSet ids =
          key_object_transform(clip, target.object_id, frame, target.transform, ui.timeline.new_key_interpolation);
      if (target.object_id == primary) new_selection = std::move(ids);
    }
  });
  ui.session.requests.push(request::ClearTransformOverrides{});
  ui.timeline.selected_keys = std::move(new_selection);
  end_animation_step(ui);
}

void remove_selected_object_animation(UiState& ui) {
  const std::optional<Uuid> primary = primary_object(ui);
  if (!ui.timeline.target_clip || !primary) return;
  AnimationLibrary copy = ui.document().model.animation;
  remove_object_from_clip(copy, *ui.timeline.target_clip, *primary);
  ui.session.requests.push(request::RemoveObjectAnimation{std::move(copy), *primary});
}

void rename_target_clip(UiState& ui, std::string name) {
  // Without a target clip there is no name field to type into.
  (void)edit_target_clip(ui, [&](TransformAnimationClip& clip) { clip.name = std::move(name); });
}

void nudge_selected_keys(UiState& ui, std::int32_t offset) {
  const IdSet selection = ui.timeline.selected_keys;
  std::int32_t applied = 0;
  // Without a target clip nothing moves and `applied` stays 0.
  (void)edit_target_clip(ui,
                         [&](TransformAnimationClip& clip) { applied = move_selected_keys(clip, selection, offset); });
  ui.timeline.current_frame = std::max(saturating_add(ui.timeline.current_frame, applied), 0);
}

std::vector<std::int32_t> timeline_key_frames(const UiState& ui, const TransformAnimationClip& clip,
                                              const std::optional<Uuid>& object) {
  std::vector<std::int32_t> frames = clip_key_frames(clip, object);
  if (!object) return frames;
  for (const SceneObject& candidate : ui.document().model.objects) {
    if (candidate.id != *object || !candidate.components) continue;
    for (const ScenePropertyKey& key : candidate.components->property_keys) {
      if (key.clip_id == clip.id) frames.push_back(key.frame);
    }
  }
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

void press_transport(UiState& ui, TransportButton button, const std::vector<std::int32_t>& key_frames,
                     std::int32_t duration) {
  if (button == TransportButton::play_pause) {
    ui.timeline.playing = !ui.timeline.playing;
    ui.timeline.playback_started = false;
    return;
  }
  ui.timeline.playing = false;
  const std::int32_t frame = ui.timeline.current_frame;
  switch (button) {
    case TransportButton::first:
    case TransportButton::stop: ui.timeline.current_frame = 0; break;
    case TransportButton::previous_key: {
      std::int32_t target = 0;
      for (const std::int32_t key : key_frames) {
        if (key < frame) target = std::max(target, key);
      }
      ui.timeline.current_frame = target;
      break;
    }
    case TransportButton::previous_frame: ui.timeline.current_frame = std::max(saturating_add(frame, -1), 0); break;
    case TransportButton::next_frame: ui.timeline.current_frame = std::min(saturating_add(frame, 1), duration); break;
    case TransportButton::next_key: {
      std::optional<std::int32_t> target;
      for (const std::int32_t key : key_frames) {
        if (key > frame && (!target || key < *target)) target = key;
      }
      ui.timeline.current_frame = target.value_or(duration);
      break;
    }
    case TransportButton::last: ui.timeline.current_frame = duration; break;
    case TransportButton::play_pause: break;
  }
}

namespace {

std::int32_t saturating_round(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::round(value),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

std::int32_t frame_at_track_position(float pointer_x, float x0, float width, std::int32_t duration) {
  const double t = width > 0.0f ? std::clamp((static_cast<double>(pointer_x) - x0) / width, 0.0, 1.0) : 0.0;
  return saturating_round(static_cast<double>(duration) * (std::isnan(t) ? 0.0 : t));
}

void begin_key_drag(UiState& ui, const Uuid& key, std::int32_t key_frame) {
  end_animation_step(ui);
  if (!ui.timeline.selected_keys.contains(key)) ui.timeline.selected_keys = IdSet{key};
  ui.timeline.key_drag = KeyDragRecord{ui.document().model.animation, ui.timeline.selected_keys, key_frame, key};
  ui.timeline.playing = false;
}

void update_key_drag(UiState& ui, float dx, float width) {
  if (!ui.timeline.key_drag || !ui.timeline.target_clip) return;
  AnimationLibrary copy = ui.timeline.key_drag->library;
  TransformAnimationClip* clip = find_clip(copy, *ui.timeline.target_clip);
  if (clip == nullptr) return;
  const double ratio = width > 0.0f ? static_cast<double>(dx) / width : 0.0;
  const std::int32_t offset = saturating_round(static_cast<double>(clip->duration_frames) * ratio);
  const std::int32_t applied = move_selected_keys(*clip, ui.timeline.key_drag->keys, offset);
  ui.timeline.current_frame = saturating_add(ui.timeline.key_drag->grabbed_frame, applied);
  commit_animation_edit(ui, std::move(copy));
}

void end_key_drag(UiState& ui) {
  ui.timeline.key_drag.reset();
  end_animation_step(ui);
}

bool key_menu_command_enabled(const UiState& ui, KeyMenuCommand command) {
  if (command == KeyMenuCommand::paste) {
    return !ui.timeline.key_clipboard.empty() && timeline_target_clip(ui) != nullptr && primary_object(ui).has_value();
  }
  return !ui.timeline.selected_keys.empty();
}

void run_key_menu_command(UiState& ui, KeyMenuCommand command) {
  end_animation_step(ui);
  if (command == KeyMenuCommand::cut || command == KeyMenuCommand::copy) {
    if (const TransformAnimationClip* clip = timeline_target_clip(ui)) {
      ui.timeline.key_clipboard = copy_selected_keys(*clip, ui.timeline.selected_keys);
    }
  }
  if (command == KeyMenuCommand::cut || command == KeyMenuCommand::remove) {
    const IdSet selection = ui.timeline.selected_keys;
    // No target clip: nothing to change.
    (void)edit_target_clip(ui, [&](TransformAnimationClip& clip) { delete_selected_keys(clip, selection); });
    ui.timeline.selected_keys.clear();
  }
  if (command == KeyMenuCommand::paste) {
    const std::optional<Uuid> primary = primary_object(ui);
    IdSet written;
    if (primary) {
      const std::int32_t base = ui.timeline.current_frame;
      // No target clip: nothing to change.
      (void)edit_target_clip(ui, [&](TransformAnimationClip& clip) {
        written = paste_keys(clip, *primary, base, ui.timeline.key_clipboard);
      });
    }
    ui.timeline.selected_keys = std::move(written);
  }
  end_animation_step(ui);
}

bool set_key_value(UiState& ui, TransformChannel channel, const Uuid& key, Vector3 value) {
  // A typed "nan" or "inf" would pose objects at non-finite values.
  if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) return false;
  return edit_target_clip(ui, [&](TransformAnimationClip& clip) {
    for (ObjectTransformTrack& track : clip.tracks) {
      for (VectorKeyframe& candidate : channel_keys(track, channel)) {
        if (candidate.id == key) candidate.value = value;
      }
    }
  });
}

void set_selected_keys_interpolation(UiState& ui, KeyInterpolation interpolation) {
  // No target clip: nothing to change.
  (void)edit_target_clip(ui, [&](TransformAnimationClip& clip) {
    for (ObjectTransformTrack& track : clip.tracks) {
      for (const TransformChannel channel :
           {TransformChannel::position, TransformChannel::rotation, TransformChannel::scale}) {
        for (VectorKeyframe& candidate : channel_keys(track, channel)) {
          if (ui.timeline.selected_keys.contains(candidate.id)) candidate.interpolation = interpolation;
        }
      }
    }
  });
}

namespace {

void select_object_keys(UiState& ui, const std::optional<std::int32_t>& frame) {
  IdSet selection;
  const std::optional<Uuid> primary = primary_object(ui);
  const TransformAnimationClip* clip = timeline_target_clip(ui);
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
  ui.timeline.selected_keys = std::move(selection);
}

}  // namespace

void select_keys_at_current_frame(UiState& ui) { select_object_keys(ui, ui.timeline.current_frame); }
void select_all_object_keys(UiState& ui) { select_object_keys(ui, std::nullopt); }

void set_clip_timing(UiState& ui, std::int32_t frame_rate, std::int32_t duration) {
  // No target clip: nothing to change.
  (void)edit_target_clip(ui, [&](TransformAnimationClip& clip) {
    clip.frame_rate = std::clamp(frame_rate, 1, 240);
    set_clip_duration(clip, std::max(duration, 1));
  });
}

void set_object_track(UiState& ui, const ObjectTransformTrack& edited) {
  const std::optional<Uuid> primary = primary_object(ui);
  const TransformAnimationClip* current = timeline_target_clip(ui);
  if (!primary || current == nullptr) return;
  const ObjectTransformTrack* track = find_object_track(*current, *primary);
  if (track == nullptr || same_track(*track, edited)) return;
  // No target clip: nothing to change.
  (void)edit_target_clip(ui, [&](TransformAnimationClip& clip) {
    if (ObjectTransformTrack* target = find_object_track(clip, *primary)) *target = edited;
  });
}

std::string format_pose_number(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
  std::string out(text);
  if (out.find('.') == std::string::npos) return out;  // inf, nan
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace rulka::ui
