/*
 * Evaluates animation at a point in time. For a pose, sample_clip_transforms picks a track for
 * each object, turns shared time into frames of that track's clip and samples its three channels;
 * sample_channel first folds the position into the key range, then value_between_keys blends the
 * two keys around it. Camera and light properties take the same route, each pair of numbers
 * wrapped as a two-key channel. Transform key lists must arrive sorted by frame, since nothing
 * here sorts them. Inputs are left unchanged.
 */
#include "rulka/core/animation/animation_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rulka {
namespace {

// fmod with the divisor added once to a negative remainder (-0 stays).
double wrapped_remainder(double a, double b) {
  double r = std::fmod(a, b);
  // With a = -3 and b = 10, fmod gives -3 and this makes it 7.
  if (r < 0) r += b;
  return r;
}

// Needs at least one key, ascending frames and an x that is not NaN; sample_channel sees to the
// first and last of these.
Vector3 value_between_keys(std::span<const VectorKeyframe> keys, double x) {
  const double first = keys.front().frame;
  const double last = keys.back().frame;
  if (x <= first) return keys.front().value;
  if (x >= last) return keys.back().value;
  // The two returns above leave x strictly between the first and last frame, so `next` is neither
  // the end nor the first key and `next - 1` exists.
  const auto next = std::lower_bound(keys.begin(), keys.end(), x,
                                     [](const VectorKeyframe& key, double at) { return key.frame < at; });
  if (static_cast<double>(next->frame) == x) return next->value;
  const VectorKeyframe& prev = *(next - 1);
  const double span = static_cast<double>(next->frame) - static_cast<double>(prev.frame);
  const float t = static_cast<float>((x - static_cast<double>(prev.frame)) / span);
  // The earlier key's interpolation shapes the whole segment. With ease_in, value 0 at frame 10
  // and 8 at frame 20, x = 15 gives t = 0.5, w = 0.25 and the value 2.
  const float w = key_interpolation_weight(prev.interpolation, t);
  const Vector3 a = prev.value;
  const Vector3 b = next->value;
  return {a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z)};
}

// Carries one number through sample_channel in the x component. When both keys are the same one,
// their frames are equal and before_value comes back. after_interpolation has no influence, as a
// segment follows its earlier key.
float property_value(float before_value, std::int32_t before_frame, KeyInterpolation before_interpolation,
                     float after_value, std::int32_t after_frame, KeyInterpolation after_interpolation, double x) {
  const VectorKeyframe keys[2] = {
      VectorKeyframe{Uuid{}, before_frame, Vector3{before_value, 0, 0}, before_interpolation},
      VectorKeyframe{Uuid{}, after_frame, Vector3{after_value, 0, 0}, after_interpolation}};
  return sample_channel(keys, x, Vector3{}, ChannelBehaviorMode::constant, ChannelBehaviorMode::constant).x;
}

}  // namespace

// Maps t in 0..1 to the share of the later key. At t = 0.5, ease_in gives 0.25, ease_out 0.75 and
// ease_in_out 0.5; stepped holds the earlier value until the next key is reached.
float key_interpolation_weight(KeyInterpolation interpolation, float t) {
  switch (interpolation) {
    case KeyInterpolation::stepped: return 0.0f;
    case KeyInterpolation::linear: return t;
    case KeyInterpolation::ease_in: return t * t;
    case KeyInterpolation::ease_out: {
      const float u = 1.0f - t;
      return 1.0f - u * u;
    }
    case KeyInterpolation::ease_in_out: return t * t * (3.0f - 2.0f * t);
  }
  return t;
}

Vector3 sample_channel(std::span<const VectorKeyframe> keys, double x, Vector3 fallback, ChannelBehaviorMode pre,
                       ChannelBehaviorMode post) {
  if (keys.empty()) return fallback;
  const double first = keys.front().frame;
  const double last = keys.back().frame;
  // A single key also ends here, so the span below is above 0 and can serve as a divisor.
  if (!std::isfinite(x) || !(first < last)) return keys.front().value;

  Vector3 offset{};
  if (x < first || x > last) {
    const ChannelBehaviorMode mode = x < first ? pre : post;
    const double span = last - first;
    const double d = x - first;
    switch (mode) {
      case ChannelBehaviorMode::constant: x = std::clamp(x, first, last); break;
      case ChannelBehaviorMode::repeat: x = first + wrapped_remainder(d, span); break;
      case ChannelBehaviorMode::oscillate: {
        const double r = wrapped_remainder(d, 2.0 * span);
        // The second half of the double span runs backwards: with keys from 0 to 10, x = 13 reads
        // frame 7 and x = -3 reads frame 3.
        x = r <= span ? first + r : last - (r - span);
        break;
      }
      case ChannelBehaviorMode::offset_repeat: {
        x = first + wrapped_remainder(d, span);
        // Each full cycle adds the rise from first to last key. With values 0 to 4 over frames 0
        // to 10, x = 23 reads frame 3 plus 8. Before the first key floor gives negative cycles: x
        // = -3 reads frame 7 minus 4.
        const float cycles = static_cast<float>(std::floor(d / span));
        const Vector3 a = keys.front().value;
        const Vector3 b = keys.back().value;
        offset = {cycles * (b.x - a.x), cycles * (b.y - a.y), cycles * (b.z - a.z)};
        break;
      }
    }
  }
  return value_between_keys(keys, x) + offset;
}

// NaN and negative times count as 0, and rate and duration are taken as at least 1, so fmod never
// divides by 0. At 24 frames per second and duration 48, 3 seconds make 72 frames: once gives 48,
// loop 24 and ping_pong 96 - 72 = 24.
double clip_time_to_frame(const TransformAnimationClip& clip, double seconds) {
  const double time = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
  const double frames = static_cast<double>(std::max(clip.frame_rate, 1)) * time;
  const double d = static_cast<double>(std::max(clip.duration_frames, 1));
  switch (clip.playback_mode) {
    case PlaybackMode::once: return std::min(frames, d);
    case PlaybackMode::loop: return std::fmod(frames, d);
    case PlaybackMode::ping_pong: {
      const double y = std::fmod(frames, 2.0 * d);
      return y <= d ? y : 2.0 * d - y;
    }
  }
  return std::min(frames, d);
}

// A channel without keys keeps the fallback's value. Rotation is blended per component with no
// search for the shorter way round: halfway from 350 to 10 is 180.
Transform sample_object_track(const ObjectTransformTrack& track, double x, const Transform& fallback) {
  Transform out = fallback;
  out.position = sample_channel(track.position_keys, x, fallback.position, track.position_behavior.pre,
                                track.position_behavior.post);
  const Vector3 rotation =
      sample_channel(track.rotation_keys, x, Vector3{fallback.rotation.x, fallback.rotation.y, fallback.rotation.z},
                     track.rotation_behavior.pre, track.rotation_behavior.post);
  out.rotation = EulerRotation{rotation.x, rotation.y, rotation.z};
  out.scale = sample_channel(track.scale_keys, x, fallback.scale, track.scale_behavior.pre, track.scale_behavior.post);
  return out;
}

namespace {

// Lookups over the library for one sampling pass: the first clip of each
// id, per clip the first track of each object (built on demand), and per
// object the first clip that animates it.
class ClipTrackIndex {
 public:
  // Holds a reference to the library and pointers into its track lists, so the library must
  // outlive the index and stay unchanged meanwhile.
  explicit ClipTrackIndex(const AnimationLibrary& library)
      : library_(library), tracks_(library.clips.size()), built_(library.clips.size(), false) {}

  std::optional<std::size_t> clip_position(const Uuid& clip_id) {
    if (!clip_positions_built_) {
      clip_positions_.reserve(library_.clips.size());
      // try_emplace ignores an id already present, which is what makes the first clip win.
      for (std::size_t i = 0; i < library_.clips.size(); ++i) clip_positions_.try_emplace(library_.clips[i].id, i);
      clip_positions_built_ = true;
    }
    const auto it = clip_positions_.find(clip_id);
    if (it == clip_positions_.end()) return std::nullopt;
    return it->second;
  }

  const ObjectTransformTrack* track(std::size_t clip, const Uuid& object_id) {
    if (!built_[clip]) {
      const auto& list = library_.clips[clip].tracks;
      tracks_[clip].reserve(list.size());
      for (const ObjectTransformTrack& t : list) tracks_[clip].try_emplace(t.target_object_id, &t);
      built_[clip] = true;
    }
    const auto it = tracks_[clip].find(object_id);
    return it == tracks_[clip].end() ? nullptr : it->second;
  }

  struct Animating {
    std::size_t clip = 0;
    const ObjectTransformTrack* track = nullptr;
  };
  std::optional<Animating> first_animating_clip(const Uuid& object_id) {
    if (!first_built_) {
      for (std::size_t c = 0; c < library_.clips.size(); ++c) {
        for (const ObjectTransformTrack& t : library_.clips[c].tracks) {
          // Clips are walked in library order, so the earliest clip with a track for the object is
          // kept.
          first_clip_.try_emplace(t.target_object_id, Animating{c, &t});
        }
      }
      first_built_ = true;
    }
    const auto it = first_clip_.find(object_id);
    if (it == first_clip_.end()) return std::nullopt;
    return it->second;
  }

 private:
  const AnimationLibrary& library_;
  IdMap<std::size_t> clip_positions_;
  bool clip_positions_built_ = false;
  std::vector<IdMap<const ObjectTransformTrack*>> tracks_;
  std::vector<bool> built_;
  IdMap<Animating> first_clip_;
  bool first_built_ = false;
};

}  // namespace

// With preview_all an object uses its chosen clip, else the main clip, else the first clip that
// animates it; a choice that is unknown or has no track for the object falls through. Objects
// without a track are absent from the pose, and an unknown clip_id gives an empty one.
IdMap<Transform> sample_clip_transforms(const AnimationLibrary& library, std::span<const SceneObject> objects,
                                        const Uuid& clip_id, std::int32_t frame, bool preview_all,
                                        const IdMap<Uuid>& clip_choice, std::optional<double> playback_seconds) {
  IdMap<Transform> pose;
  ClipTrackIndex index(library);
  const std::optional<std::size_t> main = index.clip_position(clip_id);
  if (!main) return pose;
  const TransformAnimationClip& main_clip = library.clips[*main];
  const double shared_time = playback_seconds
                                 ? *playback_seconds
                                 : static_cast<double>(frame) / static_cast<double>(std::max(main_clip.frame_rate, 1));

  // Each clip's frame is computed once, on first use, and shared by all objects that play it.
  std::vector<std::optional<double>> clip_frames(library.clips.size());
  pose.reserve(objects.size());
  for (const SceneObject& object : objects) {
    std::size_t clip = *main;
    const ObjectTransformTrack* track = nullptr;
    if (preview_all) {
      if (const auto choice = clip_choice.find(object.id); choice != clip_choice.end()) {
        if (const auto chosen = index.clip_position(choice->second)) {
          if (const ObjectTransformTrack* t = index.track(*chosen, object.id)) {
            clip = *chosen;
            track = t;
          }
        }
      }
      if (track == nullptr) track = index.track(*main, object.id);
      if (track == nullptr) {
        const auto animating = index.first_animating_clip(object.id);
        if (!animating) continue;
        clip = animating->clip;
        track = animating->track;
      }
    } else {
      track = index.track(*main, object.id);
      if (track == nullptr) continue;
    }

    double at = frame;
    // The main clip is sampled at `frame` itself, even when playback_seconds is given. Other clips
    // follow the shared time in whole frames: main frame 48 at 24 per second is 2 seconds, which
    // is frame 60 in a looping 100-frame clip at 30 per second.
    if (clip != *main) {
      if (!clip_frames[clip]) clip_frames[clip] = std::floor(clip_time_to_frame(library.clips[clip], shared_time));
      at = *clip_frames[clip];
    }
    pose.insert_or_assign(object.id, sample_object_track(*track, at, object.transform));
  }
  return pose;
}

// Returns a copy of the components, unchanged when x is not finite or the clip has no property
// keys.
SceneComponents sample_scene_property_keys(const SceneComponents& components, const Uuid& clip_id, double x) {
  SceneComponents out = components;
  if (!std::isfinite(x)) return out;

  std::vector<const ScenePropertyKey*> keys;
  for (const ScenePropertyKey& key : components.property_keys) {
    if (key.clip_id == clip_id) keys.push_back(&key);
  }
  if (keys.empty()) return out;
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScenePropertyKey* a, const ScenePropertyKey* b) { return a->frame < b->frame; });

  // The last key at or before x, else the first; the first key after x,
  // else `before`.
  const auto after_it = std::upper_bound(keys.begin(), keys.end(), x,
                                         [](double at, const ScenePropertyKey* key) { return at < key->frame; });
  const ScenePropertyKey& before = after_it == keys.begin() ? *keys.front() : **(after_it - 1);
  const ScenePropertyKey& after = after_it == keys.end() ? before : **after_it;

  // Both are replaced outright, so a key without a camera or light clears it in the result.
  // Members not blended below hold the earlier key's value until the next key.
  out.camera = before.camera;
  out.light = before.light;
  const auto blend = [&](float from, float to) {
    return property_value(from, before.frame, before.interpolation, to, after.frame, after.interpolation, x);
  };
  // Blending needs the camera in both keys; otherwise the earlier key's camera holds. out.camera
  // was just copied from `before`, so it has a value here.
  if (before.camera && after.camera) {
    SceneCamera& camera = *out.camera;
    camera.field_of_view = blend(before.camera->field_of_view, after.camera->field_of_view);
    camera.orthographic_size = blend(before.camera->orthographic_size, after.camera->orthographic_size);
    camera.near_clip = blend(before.camera->near_clip, after.camera->near_clip);
    camera.far_clip = blend(before.camera->far_clip, after.camera->far_clip);
  }
  if (before.light && after.light) {
    SceneLight& light = *out.light;
    const SceneLight& a = *before.light;
    const SceneLight& b = *after.light;
    light.intensity = blend(a.intensity, b.intensity);
    light.range = blend(a.range, b.range);
    light.inner_angle = blend(a.inner_angle, b.inner_angle);
    light.outer_angle = blend(a.outer_angle, b.outer_angle);
    light.width = blend(a.width, b.width);
    light.height = blend(a.height, b.height);
    light.falloff_exponent = blend(a.falloff_exponent, b.falloff_exponent);
    light.color = {blend(a.color.x, b.color.x), blend(a.color.y, b.color.y), blend(a.color.z, b.color.z)};
  }
  return out;
}

}  // namespace rulka
