#pragma once
// Stored form of the animation library: clips, per-object tracks, vector
// keys and channel behaviours. Every member is always written (enumerations
// by name, never null). On reading, no member accepts null; absent members
// take these defaults: "schemaVersion" 2; a clip's "id" a fresh id, "name"
// empty, "frameRate" 30, "durationFrames" 30, "playbackMode" "once"; a
// track's and a key's "id" a fresh id; "interpolation" "linear"; behaviours
// "constant". A track requires "targetObjectID", a key "frame" and "value".
// Nothing is cross-checked or repaired here (normalize_animation_library
// does that after loading).
//
// The file writer stores a non-finite key value as 0 (scale keys: 1).
#include <expected>
#include <span>
#include <string_view>

#include "rulka/core/document/animation.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

void emit_animation_library(JsonEmitter& out, const AnimationLibrary& library);
void emit_animation_clip(JsonEmitter& out, const TransformAnimationClip& clip);
void emit_object_track(JsonEmitter& out, const ObjectTransformTrack& track);
void emit_vector_keyframe(JsonEmitter& out, const VectorKeyframe& key);

JsonValue serialize_playback_mode_value(PlaybackMode mode);
void serialize_keyframe_interpolation_field(JsonEmitter& out, std::string_view key,
                                            KeyframeInterpolation interpolation);

std::expected<AnimationLibrary, JsonError> deserialize_animation_library(JsonReader& reader);
std::expected<TransformAnimationClip, JsonError> deserialize_animation_clip(JsonReader& reader);
std::expected<ObjectTransformTrack, JsonError> deserialize_object_track(JsonReader& reader);
std::expected<VectorKeyframe, JsonError> deserialize_vector_keyframe(JsonReader& reader);
std::expected<AnimationChannelBehavior, JsonError> deserialize_channel_behavior(JsonReader& reader);
std::expected<KeyframeInterpolation, JsonError> deserialize_keyframe_interpolation(JsonReader& reader);

}  // namespace rulka::format
