#pragma once
// Values of animation records at a frame or a time. Every function here is
// pure: it reads clips, tracks and components and returns new values.
//
// Frames are 64-bit floats so that fractional frames sample between keys;
// key values are interpolated in 32-bit floats.
#include <cstdint>
#include <optional>
#include <span>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/scene_components.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka {

// The interpolation weight at t in [0, 1]: stepped 0, linear t, easeIn t^2,
// easeOut 1 - (1 - t)^2, easeInOut t^2 (3 - 2t).
float key_interpolation_weight(KeyInterpolation interpolation, float t);

// One channel at frame x. No keys: the fallback. A non-finite x, one key or
// all keys on one frame: the first key's value. Before the first key the
// `pre` mode and after the last the `post` mode map x back into the keyed
// span (constant clamps; repeat wraps; oscillate reflects; offsetRepeat
// wraps and adds whole cycles of last - first value). Between keys the
// earlier key's interpolation shapes the segment.
Vector3 sample_channel(std::span<const VectorKeyframe> keys, double x, Vector3 fallback, ChannelBehaviorMode pre,
                       ChannelBehaviorMode post);

// The clip's fractional frame after `seconds` of playback: once stops at the
// end, loop wraps, pingPong runs forth and back. Rate and duration count as
// at least 1; a negative or NaN time as 0.
double clip_time_to_frame(const TransformAnimationClip& clip, double seconds);

// Position, rotation and scale of the track at frame x; a channel without
// keys keeps the fallback's value.
Transform sample_object_track(const ObjectTransformTrack& track, double x, const Transform& fallback);

// The pose of every object a clip animates at `frame` of the main clip
// `clip_id` (none: an empty map). Without `preview_all` only the main clip's
// tracks count. With it, an object takes its clip from `clip_choice` when
// that clip animates it, else the main clip, else the first clip of the
// library that does; a clip other than the main one plays at the same
// wall-clock time (`playback_seconds`, or frame / rate of the main clip) at
// its own rate, length and mode. Objects no clip animates are absent. The
// object's own transform fills channels without keys.
IdMap<Transform> sample_clip_transforms(const AnimationLibrary& library, std::span<const SceneObject> objects,
                                        const Uuid& clip_id, std::int32_t frame, bool preview_all,
                                        const IdMap<Uuid>& clip_choice, std::optional<double> playback_seconds);

// A copy of `components` whose camera and light are those of the clip's
// property keys at frame x: the settings of the last key at or before x (the
// first key when all are later), with the numeric settings eased towards the
// next key. No key of the clip, or a non-finite x: an unchanged copy.
SceneComponents sample_scene_property_keys(const SceneComponents& components, const Uuid& clip_id, double x);

}  // namespace rulka
