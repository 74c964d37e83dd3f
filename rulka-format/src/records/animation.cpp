/*
 * Writes animation libraries, clips, tracks and keyframes as JSON and reads them back. Each record
 * has a field table; read_record hands the callback a position in that table, so the case numbers
 * in the readers must follow the table order. Writers and readers nest alike: a library goes
 * through its clips, a clip through its tracks, a track through its key lists and channel
 * behaviours. An error in an inner reader passes through store and ends up as the result of the
 * outermost one. Clips, tracks and keys stored without an id get a new one while they are read.
 */
#include "rulka/format/records/animation.hpp"

#include <array>

#include "records/read_helpers.hpp"
#include "records/storable.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/schema/geometry_records.hpp"

namespace rulka::format {
namespace {

// Declared ahead because serialize_behavior_field calls it before its definition further down.
// Both unnamed namespaces of this source are the same one, so declaration and definition name one
// function.
void emit_channel_behavior(JsonEmitter& out, const AnimationChannelBehavior& behavior);

using R = FieldRule;

// Names are paired with PlaybackMode by position alone. The order must follow the enumerators, and
// a change here changes what existing files mean.
constexpr std::array<std::string_view, 3> kPlaybackNames{"once", "loop", "pingPong"};
// Shared by the pre and post members of every channel behaviour; the order must follow
// ChannelBehaviorMode.
constexpr std::array<std::string_view, 4> kBehaviorNames{"constant", "repeat", "oscillate", "offsetRepeat"};
constexpr std::array<std::string_view, 5> kInterpolationNames{"stepped", "linear", "easeIn", "easeOut", "easeInOut"};

// The position is the field number that deserialize_animation_library tests: 0 is schemaVersion, 1
// is clips.
constexpr std::array kLibraryFields{FieldSpec{"schemaVersion", R::Defaulted}, FieldSpec{"clips", R::Defaulted}};
// A save keeps the library's other keys beside its schema version and clips.
constexpr RecordShape kLibrary{"struct AnimationLibrary", "struct AnimationLibrary with 2 elements", kLibraryFields,
                               false, true};

// deserialize_animation_clip switches on these positions. A field inserted in the middle shifts
// the later case numbers, so table and switch have to change together.
constexpr std::array kClipFields{
    FieldSpec{"id", R::Defaulted},           FieldSpec{"name", R::Defaulted},
    FieldSpec{"frameRate", R::Defaulted},    FieldSpec{"durationFrames", R::Defaulted},
    FieldSpec{"playbackMode", R::Defaulted}, FieldSpec{"tracks", R::Defaulted},
};
// The element count in the text is written by hand and has to follow the size of the field table.
constexpr RecordShape kClip{"struct TransformAnimationClip", "struct TransformAnimationClip with 6 elements",
                            kClipFields};

// targetObjectID is the one entry not marked Defaulted: the reader has no substitute for it, while
// a missing id is generated and the other members keep what a new ObjectTransformTrack holds.
constexpr std::array kTrackFields{
    FieldSpec{"id", R::Defaulted},
    FieldSpec{"targetObjectID"},
    FieldSpec{"positionKeys", R::Defaulted},
    FieldSpec{"rotationKeys", R::Defaulted},
    FieldSpec{"scaleKeys", R::Defaulted},
    FieldSpec{"positionBehavior", R::Defaulted},
    FieldSpec{"rotationBehavior", R::Defaulted},
    FieldSpec{"scaleBehavior", R::Defaulted},
};
constexpr RecordShape kTrack{"struct ObjectTransformTrack", "struct ObjectTransformTrack with 8 elements",
                             kTrackFields};

constexpr std::array kKeyFields{FieldSpec{"id", R::Defaulted}, FieldSpec{"frame"}, FieldSpec{"value"},
                                FieldSpec{"interpolation", R::Defaulted}};
constexpr RecordShape kKey{"struct VectorKeyframe", "struct VectorKeyframe with 4 elements", kKeyFields};

// A missing side keeps the value a new AnimationChannelBehavior starts with, since the reader sets
// nothing beforehand.
constexpr std::array kBehaviorFields{FieldSpec{"pre", R::Defaulted}, FieldSpec{"post", R::Defaulted}};
constexpr RecordShape kBehavior{"struct AnimationChannelBehavior", "struct AnimationChannelBehavior with 2 elements",
                                kBehaviorFields};

// A key does not know which channel it belongs to, so the caller passes the vector that storable
// puts in place of a value that is not finite.
void emit_key(JsonEmitter& out, const VectorKeyframe& key, Vector3 fallback) {
  out.begin_object();
  serialize_id_field(out, "id", key.id);
  serialize_i32_field(out, "frame", key.frame);
  serialize_vector3_field(out, "value", storable(out, key.value, fallback));
  serialize_keyframe_interpolation_field(out, "interpolation", key.interpolation);
  out.end_object();
}

// Keys are written in the order of the vector, with no sorting by frame; an empty channel still
// gets its key with an empty array.
void serialize_key_list_field(JsonEmitter& out, std::string_view name, const std::vector<VectorKeyframe>& keys,
                              Vector3 fallback) {
  out.key(name);
  out.begin_array();
  for (const VectorKeyframe& key : keys) emit_key(out, key, fallback);
  out.end_array();
}

void serialize_behavior_field(JsonEmitter& out, std::string_view name, const AnimationChannelBehavior& behavior) {
  out.key(name);
  emit_channel_behavior(out, behavior);
}

// One list reader serves position, rotation and scale alike, since a stored key looks the same in
// all three.
std::expected<std::vector<VectorKeyframe>, JsonError> visit_key_seq(JsonReader& reader) {
  return read_list<VectorKeyframe>(reader, deserialize_vector_keyframe);
}

}  // namespace

// ---- writers ----------------------------------------------------------------

void serialize_keyframe_interpolation_field(JsonEmitter& out, std::string_view key,
                                            KeyframeInterpolation interpolation) {
  serialize_text_field(out, key, name_of(interpolation, kInterpolationNames));
}

namespace {

void emit_channel_behavior(JsonEmitter& out, const AnimationChannelBehavior& behavior) {
  out.begin_object();
  serialize_text_field(out, "pre", name_of(behavior.pre, kBehaviorNames));
  serialize_text_field(out, "post", name_of(behavior.post, kBehaviorNames));
  out.end_object();
}

}  // namespace

// The channel is unknown here, so a default Vector3 is the fallback. Scale keys inside a track
// take the other path, through serialize_key_list_field with 1, 1, 1.
void emit_vector_keyframe(JsonEmitter& out, const VectorKeyframe& key) { emit_key(out, key, Vector3{}); }

void emit_object_track(JsonEmitter& out, const ObjectTransformTrack& track) {
  out.begin_object();
  serialize_id_field(out, "id", track.id);
  serialize_id_field(out, "targetObjectID", track.target_object_id);
  serialize_key_list_field(out, "positionKeys", track.position_keys, Vector3{});
  serialize_key_list_field(out, "rotationKeys", track.rotation_keys, Vector3{});
  // The neutral scale is 1 on each axis, so a value that cannot be stored falls back to the
  // original size and not to the fallback of the other two channels.
  serialize_key_list_field(out, "scaleKeys", track.scale_keys, Vector3{1, 1, 1});
  serialize_behavior_field(out, "positionBehavior", track.position_behavior);
  serialize_behavior_field(out, "rotationBehavior", track.rotation_behavior);
  serialize_behavior_field(out, "scaleBehavior", track.scale_behavior);
  out.end_object();
}

void emit_animation_clip(JsonEmitter& out, const TransformAnimationClip& clip) {
  out.begin_object();
  serialize_id_field(out, "id", clip.id);
  serialize_text_field(out, "name", clip.name);
  serialize_i32_field(out, "frameRate", clip.frame_rate);
  serialize_i32_field(out, "durationFrames", clip.duration_frames);
  serialize_text_field(out, "playbackMode", name_of(clip.playback_mode, kPlaybackNames));
  out.key("tracks");
  out.begin_array();
  for (const ObjectTransformTrack& track : clip.tracks) emit_object_track(out, track);
  out.end_array();
  out.end_object();
}

void emit_animation_library(JsonEmitter& out, const AnimationLibrary& library) {
  out.begin_object();
  // The version held by the library is written, not a constant: a library read with version 1 is
  // written with 1 unless the caller changes it in between.
  serialize_u32_field(out, "schemaVersion", library.schema_version);
  out.key("clips");
  out.begin_array();
  for (const TransformAnimationClip& clip : library.clips) emit_animation_clip(out, clip);
  out.end_array();
  out.end_object();
}

// Gives the mode as a single JSON string outside any clip, from the same table as the clip writer,
// so both spell it alike. The std::string makes a copy that the JsonValue can own.
JsonValue serialize_playback_mode_value(PlaybackMode mode) {
  return JsonValue(std::string(name_of(mode, kPlaybackNames)));
}
// ---- readers ----------------------------------------------------------------

namespace {

std::expected<PlaybackMode, JsonError> deserialize_playback_mode(JsonReader& reader) {
  return read_named<PlaybackMode>(reader, kPlaybackNames);
}

std::expected<ChannelBehaviorMode, JsonError> deserialize_channel_behavior_mode(JsonReader& reader) {
  return read_named<ChannelBehaviorMode>(reader, kBehaviorNames);
}

}  // namespace
std::expected<KeyframeInterpolation, JsonError> deserialize_keyframe_interpolation(JsonReader& reader) {
  return read_named<KeyframeInterpolation>(reader, kInterpolationNames);
}

std::expected<AnimationChannelBehavior, JsonError> deserialize_channel_behavior(JsonReader& reader) {
  AnimationChannelBehavior behavior;
  auto result = read_record(reader, kBehavior, [&](std::size_t field, JsonReader& r) {
    return field == 0 ? store(behavior.pre, deserialize_channel_behavior_mode(r))
                      : store(behavior.post, deserialize_channel_behavior_mode(r));
  });
  if (!result) return std::unexpected(result.error());
  return behavior;
}

std::expected<VectorKeyframe, JsonError> deserialize_vector_keyframe(JsonReader& reader) {
  VectorKeyframe key;
  // Set before the read, so that a key without an interpolation member is linear and a stored one
  // overwrites this.
  key.interpolation = KeyframeInterpolation::linear;
  auto given = read_record(reader, kKey, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    switch (field) {
      case 0: return store(key.id, read_uuid(r));
      case 1: return store(key.frame, read_i32(r));
      case 2: return store(key.value, deserialize_vector3(r));
      default: return store(key.interpolation, deserialize_keyframe_interpolation(r));
    }
  });
  // The error has to be returned first: given holds the record of the fields seen only on success,
  // and dereferencing it otherwise is undefined.
  if (!given) return std::unexpected(given.error());
  // Tests whether the member was present, not what the id looks like, so a stored id is kept as
  // read. Reading the same text without ids twice need not give equal ids.
  if (!field_given(*given, 0)) key.id = new_uuid();
  return key;
}

std::expected<ObjectTransformTrack, JsonError> deserialize_object_track(JsonReader& reader) {
  ObjectTransformTrack track;
  // Each case hands its reader's result to store, which assigns only on success; a failure is
  // returned at once and the partly filled track is dropped.
  auto given = read_record(reader, kTrack, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    switch (field) {
      case 0: return store(track.id, read_uuid(r));
      case 1: return store(track.target_object_id, read_uuid(r));
      case 2: return store(track.position_keys, visit_key_seq(r));
      case 3: return store(track.rotation_keys, visit_key_seq(r));
      case 4: return store(track.scale_keys, visit_key_seq(r));
      case 5: return store(track.position_behavior, deserialize_channel_behavior(r));
      case 6: return store(track.rotation_behavior, deserialize_channel_behavior(r));
      default: return store(track.scale_behavior, deserialize_channel_behavior(r));
    }
  });
  if (!given) return std::unexpected(given.error());
  // Only the track's own id is made up; the target id stays what the text gave.
  if (!field_given(*given, 0)) track.id = new_uuid();
  return track;
}

std::expected<TransformAnimationClip, JsonError> deserialize_animation_clip(JsonReader& reader) {
  // A stored clip without these members is 30 frames at 30 per second,
  // played once (a newly created clip differs).
  TransformAnimationClip clip;
  // These go in before the read and stored members overwrite them one by one. A clip with only
  // "frameRate": 60 therefore keeps 30 frames and lasts half a second.
  clip.frame_rate = 30;
  clip.duration_frames = 30;
  clip.playback_mode = PlaybackMode::once;
  auto given = read_record(reader, kClip, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    switch (field) {
      case 0: return store(clip.id, read_uuid(r));
      case 1: return store(clip.name, read_text(r));
      case 2: return store(clip.frame_rate, read_i32(r));
      case 3: return store(clip.duration_frames, read_i32(r));
      case 4: return store(clip.playback_mode, deserialize_playback_mode(r));
      // Reads the tracks through deserialize_object_track, so ids missing at track or key level
      // are already filled in when the list arrives here.
      default: return store(clip.tracks, read_list<ObjectTransformTrack>(r, deserialize_object_track));
    }
  });
  if (!given) return std::unexpected(given.error());
  if (!field_given(*given, 0)) clip.id = new_uuid();
  return clip;
}

std::expected<AnimationLibrary, JsonError> deserialize_animation_library(JsonReader& reader) {
  AnimationLibrary library;
  // A library without schemaVersion counts as version 2. A stored number replaces it as it is;
  // this reader neither converts nor refuses other versions.
  library.schema_version = 2;
  auto result = read_record(reader, kLibrary, [&](std::size_t field, JsonReader& r) {
    return field == 0 ? store(library.schema_version, read_u32(r))
                      : store(library.clips, read_list<TransformAnimationClip>(r, deserialize_animation_clip));
  });
  if (!result) return std::unexpected(result.error());
  return library;
}

}  // namespace rulka::format
