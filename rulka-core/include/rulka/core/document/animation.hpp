#pragma once
// Transform animation records: clips of per-object tracks with position,
// rotation and scale keys. Frames are whole numbers counted from 0.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"

namespace rulka {

enum class PlaybackMode : std::uint8_t { once = 0, loop = 1, ping_pong = 2 };

// Governs the segment from a key to the next key of the same channel.
enum class KeyInterpolation : std::uint8_t { stepped = 0, linear = 1, ease_in = 2, ease_out = 3, ease_in_out = 4 };
using KeyframeInterpolation = KeyInterpolation;

// Extrapolation before the first key (pre) and after the last (post).
enum class ChannelBehaviorMode : std::uint8_t { constant = 0, repeat = 1, oscillate = 2, offset_repeat = 3 };

// The channels of a track in their fixed order.
enum class TransformChannel : std::uint8_t { position = 0, rotation = 1, scale = 2 };

struct AnimationChannelBehavior {
  ChannelBehaviorMode pre = ChannelBehaviorMode::constant;
  ChannelBehaviorMode post = ChannelBehaviorMode::constant;
  friend bool operator==(const AnimationChannelBehavior&, const AnimationChannelBehavior&) = default;
};

struct VectorKeyframe {
  Uuid id;
  std::int32_t frame = 0;
  Vector3 value{};  // model units, radians or scale factors, by channel
  KeyInterpolation interpolation = KeyInterpolation::linear;
  friend bool operator==(const VectorKeyframe&, const VectorKeyframe&) = default;
};

struct ObjectTransformTrack {
  Uuid id;
  Uuid target_object_id;
  // Each list ascending by frame, at most one key per frame.
  std::vector<VectorKeyframe> position_keys;
  std::vector<VectorKeyframe> rotation_keys;
  std::vector<VectorKeyframe> scale_keys;
  AnimationChannelBehavior position_behavior{};
  AnimationChannelBehavior rotation_behavior{};
  AnimationChannelBehavior scale_behavior{};
  friend bool operator==(const ObjectTransformTrack&, const ObjectTransformTrack&) = default;
};

struct TransformAnimationClip {
  Uuid id;
  std::string name;
  std::int32_t frame_rate = 30;       // 1..240 after normalisation
  std::int32_t duration_frames = 90;  // at least 1 after normalisation
  PlaybackMode playback_mode = PlaybackMode::loop;
  std::vector<ObjectTransformTrack> tracks;
  friend bool operator==(const TransformAnimationClip&, const TransformAnimationClip&) = default;
};

struct AnimationLibrary {
  std::uint32_t schema_version = 2;
  std::vector<TransformAnimationClip> clips;
  friend bool operator==(const AnimationLibrary&, const AnimationLibrary&) = default;
};

// The key list and behaviour of one channel, by channel index.
std::vector<VectorKeyframe>& channel_keys(ObjectTransformTrack& track, TransformChannel channel);
const std::vector<VectorKeyframe>& channel_keys(const ObjectTransformTrack& track, TransformChannel channel);
AnimationChannelBehavior& channel_behavior(ObjectTransformTrack& track, TransformChannel channel);
const AnimationChannelBehavior& channel_behavior(const ObjectTransformTrack& track, TransformChannel channel);

inline constexpr std::array<TransformChannel, 3> kTransformChannels{
    TransformChannel::position, TransformChannel::rotation, TransformChannel::scale};

}  // namespace rulka
