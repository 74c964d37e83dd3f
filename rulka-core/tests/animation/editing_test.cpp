/*
 * Checks the edits that write, move, copy and delete keys in an animation clip, the upkeep of
 * tracks when objects are duplicated or removed, the recording of component property keys, and the
 * repair of a whole library. Most tests fill a clip through set_transform_key, which creates an
 * object's track when it is first needed, run one operation and read the keys back with track_of
 * and frames_of. The edits share some rules: a channel's keys stay sorted with one key per frame,
 * written frames do not go below 0, and frame arithmetic saturates at the 32-bit limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/core/animation/scene_property_keys.hpp"
#include "rulka/core/animation/track_upkeep.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
constexpr auto kPosition = TransformChannel::position;
constexpr auto kRotation = TransformChannel::rotation;
constexpr auto kScale = TransformChannel::scale;
constexpr std::int32_t kMaxFrame = std::numeric_limits<std::int32_t>::max();

const Uuid kObject = id_of(1), kOther = id_of(2);

// Keeps the stored order, so a comparison with an ascending list also checks that the keys are
// sorted and that no frame occurs twice.
std::vector<std::int32_t> frames_of(const std::vector<VectorKeyframe>& keys) {
  std::vector<std::int32_t> out;
  for (const VectorKeyframe& key : keys) out.push_back(key.frame);
  return out;
}

// The object must have a track in the clip. The result refers into clip.tracks, so fetch it again
// after an edit that may add or remove tracks.
const ObjectTransformTrack& track_of(const TransformAnimationClip& clip, const Uuid& object) {
  const ObjectTransformTrack* track = find_object_track(clip, object);
  EXPECT_NE(track, nullptr);
  return *track;
}

class AnimationEditing : public ::testing::Test {
 protected:
  // Declared before clip_, so the seeding is in place when new_animation_clip runs.
  ScopedSeededIds ids_{42};
  TransformAnimationClip clip_ = new_animation_clip("Walk");
};

TEST_F(AnimationEditing, SetKeyClampsAndGrowsTheClip) {
  set_transform_key(clip_, kObject, kPosition, -3, {1, 2, 3}, KeyInterpolation::linear);
  const ObjectTransformTrack& track = track_of(clip_, kObject);
  EXPECT_EQ(frames_of(track.position_keys), std::vector<std::int32_t>{0});
  EXPECT_EQ(track.position_behavior, AnimationChannelBehavior{});
  EXPECT_EQ(clip_.duration_frames, 90);

  // Frame 120 lies past the default end of 90, so the clip grows to exactly 120. The key at 60
  // that follows is sorted in between the other two and leaves the duration alone.
  set_transform_key(clip_, kObject, kPosition, 120, {1, 2, 3}, KeyInterpolation::linear);
  EXPECT_EQ(clip_.duration_frames, 120);
  set_transform_key(clip_, kObject, kPosition, 60, {1, 2, 3}, KeyInterpolation::linear);
  EXPECT_EQ(frames_of(track_of(clip_, kObject).position_keys), (std::vector<std::int32_t>{0, 60, 120}));
  EXPECT_EQ(clip_.tracks.size(), 1u);
}

TEST_F(AnimationEditing, SetKeyOnAKeyedFrameKeepsItsId) {
  // Writing to a frame that already has a key replaces the value and interpolation but keeps the
  // id, so a selection holding that id still finds the key.
  const Uuid first = set_transform_key(clip_, kObject, kRotation, 5, {1, 1, 1}, KeyInterpolation::linear);
  const Uuid again = set_transform_key(clip_, kObject, kRotation, 5, {2, 2, 2}, KeyInterpolation::stepped);
  EXPECT_EQ(first, again);
  const auto& keys = track_of(clip_, kObject).rotation_keys;
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], (VectorKeyframe{first, 5, {2, 2, 2}, KeyInterpolation::stepped}));
}

TEST_F(AnimationEditing, KeyObjectTransformWritesThreeChannels) {
  const Transform transform{{1, 2, 3}, {0.1f, 0.2f, 0.3f}, {4, 5, 6}};
  // The returned set holds the ids of the keys written, one for each channel, so a caller can
  // select them.
  const IdSet keys = key_object_transform(clip_, kObject, 7, transform, KeyInterpolation::ease_out);
  EXPECT_EQ(keys.size(), 3u);
  const ObjectTransformTrack& track = track_of(clip_, kObject);
  EXPECT_EQ(sample_object_track(track, 7, Transform{}), transform);
  for (const TransformChannel channel : kTransformChannels) {
    ASSERT_EQ(channel_keys(track, channel).size(), 1u);
    EXPECT_TRUE(keys.contains(channel_keys(track, channel)[0].id));
    EXPECT_EQ(channel_keys(track, channel)[0].interpolation, KeyInterpolation::ease_out);
  }
}

TEST_F(AnimationEditing, CopyAndPasteKeys) {
  set_transform_key(clip_, kObject, kScale, 12, {3, 3, 3}, KeyInterpolation::ease_in);
  set_transform_key(clip_, kObject, kPosition, 7, {1, 0, 0}, KeyInterpolation::linear);
  const Uuid unselected = set_transform_key(clip_, kObject, kPosition, 30, {9, 9, 9}, KeyInterpolation::linear);
  IdSet selection;
  for (const TransformChannel channel : kTransformChannels) {
    for (const VectorKeyframe& key : channel_keys(track_of(clip_, kObject), channel)) {
      if (key.id != unselected) selection.insert(key.id);
    }
  }
  // Copied frames count from the earliest selected key, whichever channel it is in: 7 becomes 0
  // and 12 becomes 5. The unselected key at 30 has no influence.
  const std::vector<CopiedKey> clipboard = copy_selected_keys(clip_, selection);
  EXPECT_EQ(clipboard, (std::vector<CopiedKey>{{0, {1, 0, 0}, KeyInterpolation::linear, kPosition},
                                               {5, {3, 3, 3}, KeyInterpolation::ease_in, kScale}}));
  EXPECT_TRUE(copy_selected_keys(clip_, {}).empty());

  // Paste at 10 onto another object whose key at 15 is overwritten in place.
  const Uuid existing = set_transform_key(clip_, kOther, kScale, 15, {0, 0, 0}, KeyInterpolation::stepped);
  // The copied frames 0 and 5 land on 10 and 15.
  const IdSet pasted = paste_keys(clip_, kOther, 10, clipboard);
  const ObjectTransformTrack& target = track_of(clip_, kOther);
  EXPECT_EQ(frames_of(target.position_keys), std::vector<std::int32_t>{10});
  ASSERT_EQ(target.scale_keys.size(), 1u);
  EXPECT_EQ(target.scale_keys[0], (VectorKeyframe{existing, 15, {3, 3, 3}, KeyInterpolation::ease_in}));
  // The result names overwritten keys as well as new ones, so the old id at frame 15 is part of
  // it.
  EXPECT_EQ(pasted, (IdSet{target.position_keys[0].id, existing}));
}

// A paste near the 32-bit limit saturates instead of wrapping, and the clip
// that grows to that length stays usable: nothing walks its frames.
TEST_F(AnimationEditing, PasteAtTheFrameLimitSaturates) {
  const std::vector<CopiedKey> clipboard{{0, {1, 1, 1}, KeyInterpolation::linear, kPosition},
                                         {5, {2, 2, 2}, KeyInterpolation::linear, kPosition}};
  // The second key would land on kMaxFrame + 3, which 32 bits cannot hold, so it stops at
  // kMaxFrame.
  const IdSet pasted = paste_keys(clip_, kObject, kMaxFrame - 2, clipboard);
  EXPECT_EQ(frames_of(track_of(clip_, kObject).position_keys), (std::vector<std::int32_t>{kMaxFrame - 2, kMaxFrame}));
  EXPECT_EQ(clip_.duration_frames, kMaxFrame);

  // A negative offset clamps at 0 rather than wrapping either.
  paste_keys(clip_, kOther, std::numeric_limits<std::int32_t>::min(), clipboard);
  // Both pasted frames clamp to 0, and as a channel holds one key per frame, a single key is left.
  EXPECT_EQ(frames_of(track_of(clip_, kOther).position_keys), (std::vector<std::int32_t>{0}));

  EXPECT_EQ(clip_key_frames(clip_), (std::vector<std::int32_t>{0, kMaxFrame - 2, kMaxFrame}));
  EXPECT_EQ(move_selected_keys(clip_, pasted, kMaxFrame), 0);  // already at the end
  // The lower of the two keys sets the limit: it can go down by kMaxFrame - 2 until it reaches 0.
  // Both keys take that same shift, so they end at 0 and 2 with their spacing intact.
  EXPECT_EQ(move_selected_keys(clip_, pasted, std::numeric_limits<std::int32_t>::min()), -(kMaxFrame - 2));
  EXPECT_EQ(frames_of(track_of(clip_, kObject).position_keys), (std::vector<std::int32_t>{0, 2}));
  // The duration cannot be set below the last key, which is now at 2.
  set_clip_duration(clip_, 0);
  EXPECT_EQ(clip_.duration_frames, 2);

  clip_.duration_frames = kMaxFrame;
  for (const PlaybackMode mode : {PlaybackMode::once, PlaybackMode::loop, PlaybackMode::ping_pong}) {
    clip_.playback_mode = mode;
    clip_.frame_rate = 240;
    // A huge time at the highest rate that normalization allows must still give a frame between 0
    // and the duration, whether the mode stops, wraps or turns back at the end.
    const double frame = clip_time_to_frame(clip_, 1e9);
    EXPECT_GE(frame, 0.0);
    EXPECT_LE(frame, static_cast<double>(kMaxFrame));
  }
}

TEST_F(AnimationEditing, CopyOfKeysSpreadOverTheFrameRange) {
  // An unrepaired clip may hold a negative frame: relative frames saturate.
  ObjectTransformTrack track;
  track.target_object_id = kObject;
  // The keys are written into the track by hand, since set_transform_key would clamp the negative
  // frame to 0.
  track.position_keys = {{id_of(1), std::numeric_limits<std::int32_t>::min(), {}, KeyInterpolation::linear},
                         {id_of(2), kMaxFrame, {}, KeyInterpolation::linear}};
  clip_.tracks = {track};
  const auto copied = copy_selected_keys(clip_, IdSet{id_of(1), id_of(2)});
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0].frame, 0);
  // The true offset is 4294967295, the full span of the 32-bit range, so it is held at kMaxFrame.
  EXPECT_EQ(copied[1].frame, kMaxFrame);
}

// Holds a clip with keys at 5 and 20 in different channels, and a blocker at 0 that the tests
// leave unselected so that a moved key can land on it. The duration is set before the keys are
// written, so a duration below 20 is stretched to 20 by the second key.
struct MoveFixture {
  TransformAnimationClip clip;
  Uuid at5, at20, blocker;
  explicit MoveFixture(std::int32_t duration) {
    clip = new_animation_clip("Move");
    clip.duration_frames = duration;
    at5 = set_transform_key(clip, kObject, kPosition, 5, {5, 0, 0}, KeyInterpolation::linear);
    at20 = set_transform_key(clip, kObject, kRotation, 20, {20, 0, 0}, KeyInterpolation::linear);
    blocker = set_transform_key(clip, kObject, kPosition, 0, {0, 0, 0}, KeyInterpolation::linear);
  }
};

TEST_F(AnimationEditing, MoveIsClampedToTheClip) {
  // The selection moves as a block, and the shift is cut so that its first key stays at or above 0
  // and its last at or before the end. With keys at 5 and 20 in a clip of 30, the shift can run
  // from -5 to 10, so -10 becomes -5 and 20 becomes 10.
  const struct {
    std::int32_t requested;
    std::int32_t applied;
    std::vector<std::int32_t> position_frames;
    std::int32_t rotation_frame;
  } rows[]{
      // Down by 10 from 5 stops at 0 and removes the unselected key there.
      {-10, -5, {0}, 15},
      {20, 10, {0, 15}, 30},
      {3, 3, {0, 8}, 23},
      {0, 0, {0, 5}, 20},
  };
  for (const auto& row : rows) {
    MoveFixture f(30);
    EXPECT_EQ(move_selected_keys(f.clip, IdSet{f.at5, f.at20}, row.requested), row.applied) << row.requested;
    const ObjectTransformTrack& track = track_of(f.clip, kObject);
    EXPECT_EQ(frames_of(track.position_keys), row.position_frames) << row.requested;
    EXPECT_EQ(frames_of(track.rotation_keys), std::vector<std::int32_t>{row.rotation_frame});
    // The moved key comes last in its channel in each row and keeps its id, even where it lands on
    // the blocker at 0 and replaces it.
    EXPECT_EQ(track.position_keys.back().id, f.at5);
  }
  MoveFixture f(30);
  // Ids that match no key, like an empty selection, give a shift of 0 and leave the keys in place.
  EXPECT_EQ(move_selected_keys(f.clip, IdSet{id_of(404)}, 4), 0);
  EXPECT_EQ(move_selected_keys(f.clip, {}, 4), 0);
  EXPECT_EQ(frames_of(track_of(f.clip, kObject).position_keys), (std::vector<std::int32_t>{0, 5}));

  // A selected key past the end (as a loaded file may hold) is pulled back
  // to the end, and no further than frame 0.
  for (const auto& [requested, applied] :
       {std::pair{5, -10}, std::pair{-4, -10}, std::pair{-15, -15}, std::pair{-90, -20}}) {
    MoveFixture past(10);
    // Writing the key at 20 stretched the clip to 20, so the end is put back to 10 to leave that
    // key outside.
    past.clip.duration_frames = 10;
    // The key at 20 has to end between 0 and 10, so the shift must lie between -20 and -10: 5 and
    // -4 both become -10, -15 is applied as it is, and -90 stops at -20.
    EXPECT_EQ(move_selected_keys(past.clip, IdSet{past.at20}, requested), applied) << requested;
  }
}

TEST_F(AnimationEditing, MoveReplacesKeysLandedOnWhateverTheSelectionSize) {
  // Keys on every frame 0..39; the first `count` even keys move one frame
  // later, onto odd keys, which give way. Small and large selections alike.
  for (const std::size_t count : {std::size_t{2}, std::size_t{20}}) {
    TransformAnimationClip clip = new_animation_clip("Moves");
    clip.duration_frames = 40;
    std::vector<Uuid> ids;
    for (std::int32_t frame = 0; frame < 40; ++frame) {
      ids.push_back(set_transform_key(clip, kObject, kPosition, frame, {}, KeyInterpolation::linear));
    }
    IdSet selection;
    // With a count of 2, keys 0 and 2 go to frames 1 and 3. With 20, every even key moves and
    // every odd key is replaced.
    for (std::size_t i = 0; i < count; ++i) selection.insert(ids[2 * i]);
    EXPECT_EQ(move_selected_keys(clip, selection, 1), 1) << count;
    const std::vector<VectorKeyframe>& keys = track_of(clip, kObject).position_keys;
    // Each moved key leaves its even frame empty and replaces one odd key, so the channel ends up
    // with count fewer keys.
    ASSERT_EQ(keys.size(), 40 - count) << count;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(keys[i].frame, static_cast<std::int32_t>(2 * i + 1)) << count;
      EXPECT_EQ(keys[i].id, ids[2 * i]) << count;
    }
    // With a count of 2 the next key is the untouched one at frame 4. With 20 no key was left
    // alone, and the index 40 would be past the end of ids.
    if (2 * count < ids.size()) {
      EXPECT_EQ(keys[count].id, ids[2 * count]) << count;  // the first key left alone
    }
    // Frame 39 stays occupied either way, by its own key with a count of 2 and by the key moved
    // from 38 with a count of 20.
    EXPECT_EQ(keys.back().frame, 39) << count;
  }
}

TEST_F(AnimationEditing, DeleteKeysDropsEmptyTracks) {
  const Uuid a = set_transform_key(clip_, kObject, kPosition, 1, {}, KeyInterpolation::linear);
  const Uuid b = set_transform_key(clip_, kObject, kScale, 2, {}, KeyInterpolation::linear);
  const Uuid c = set_transform_key(clip_, kOther, kScale, 2, {}, KeyInterpolation::linear);
  // The object's track stays because its scale key is still there. It goes with the next call,
  // which removes the last key of both tracks.
  delete_selected_keys(clip_, IdSet{a});
  ASSERT_EQ(clip_.tracks.size(), 2u);
  EXPECT_TRUE(track_of(clip_, kObject).position_keys.empty());
  delete_selected_keys(clip_, IdSet{b, c});
  EXPECT_TRUE(clip_.tracks.empty());

  // An empty selection only removes tracks that were empty already.
  clip_.tracks.push_back(ObjectTransformTrack{});
  set_transform_key(clip_, kOther, kScale, 2, {}, KeyInterpolation::linear);
  delete_selected_keys(clip_, {});
  ASSERT_EQ(clip_.tracks.size(), 1u);
  EXPECT_EQ(clip_.tracks[0].target_object_id, kOther);
}

TEST_F(AnimationEditing, KeyFramesAndDuration) {
  set_transform_key(clip_, kObject, kPosition, 40, {}, KeyInterpolation::linear);
  set_transform_key(clip_, kObject, kScale, 3, {}, KeyInterpolation::linear);
  set_transform_key(clip_, kOther, kRotation, 3, {}, KeyInterpolation::linear);
  set_transform_key(clip_, kOther, kRotation, 8, {}, KeyInterpolation::linear);
  // Frame 3 is keyed on both objects but listed once. When an object is given, only the frames of
  // its own track are listed.
  EXPECT_EQ(clip_key_frames(clip_), (std::vector<std::int32_t>{3, 8, 40}));
  EXPECT_EQ(clip_key_frames(clip_, kObject), (std::vector<std::int32_t>{3, 40}));
  EXPECT_TRUE(clip_key_frames(clip_, id_of(404)).empty());

  // A duration of 10 would cut off the key at 40, so the clip is shortened to 40 and no further.
  set_clip_duration(clip_, 10);
  EXPECT_EQ(clip_.duration_frames, 40);
  set_clip_duration(clip_, 100);
  EXPECT_EQ(clip_.duration_frames, 100);
  TransformAnimationClip empty = new_animation_clip("Empty");
  // With no keys to hold it up, the duration still stops at 1 and not at 0.
  set_clip_duration(empty, 0);
  EXPECT_EQ(empty.duration_frames, 1);
}

TEST_F(AnimationEditing, RemoveObjectFromClip) {
  AnimationLibrary library;
  TransformAnimationClip only = new_animation_clip("Only");
  set_transform_key(only, kObject, kPosition, 1, {}, KeyInterpolation::linear);
  TransformAnimationClip shared = new_animation_clip("Shared");
  set_transform_key(shared, kObject, kPosition, 1, {}, KeyInterpolation::linear);
  set_transform_key(shared, kOther, kPosition, 1, {}, KeyInterpolation::linear);
  const TransformAnimationClip bare = new_animation_clip("Bare");
  // The library holds copies of the clips, so the local ones serve only for their ids from here
  // on.
  library.clips = {only, shared, bare};

  // An unknown clip id changes nothing, although the object has tracks in other clips of the
  // library.
  remove_object_from_clip(library, id_of(404), kObject);
  EXPECT_EQ(library.clips.size(), 3u);
  // This takes the clip's last track, and the clip goes with it. The shared clip below stays,
  // because the other object still has a track there.
  remove_object_from_clip(library, only.id, kObject);
  ASSERT_EQ(library.clips.size(), 2u);
  remove_object_from_clip(library, shared.id, kObject);
  ASSERT_EQ(library.clips.size(), 2u);
  EXPECT_EQ(library.clips[0].tracks.size(), 1u);
  // A clip without tracks goes even when the object had none in it.
  remove_object_from_clip(library, bare.id, kObject);
  ASSERT_EQ(library.clips.size(), 1u);
  EXPECT_EQ(library.clips[0].id, shared.id);
}

TEST_F(AnimationEditing, TrackUpkeep) {
  set_transform_key(clip_, kObject, kPosition, 1, {1, 1, 1}, KeyInterpolation::linear);
  set_transform_key(clip_, kObject, kRotation, 4, {2, 2, 2}, KeyInterpolation::ease_in);
  set_transform_key(clip_, kOther, kPosition, 1, {}, KeyInterpolation::linear);
  // The scale channel has no keys, so its behavior has to be copied for its own sake.
  clip_.tracks[0].scale_behavior.post = ChannelBehaviorMode::oscillate;

  // The map leads from each source object to its duplicate. kOther is not in it and yields no
  // copy. The copies are returned and not added to the clip, so the caller has to do that.
  const std::vector<ObjectTransformTrack> copies = duplicate_object_tracks(clip_, IdMap<Uuid>{{kObject, id_of(50)}});
  ASSERT_EQ(copies.size(), 1u);
  const ObjectTransformTrack& copy = copies[0];
  const ObjectTransformTrack& source = clip_.tracks[0];
  EXPECT_EQ(copy.target_object_id, id_of(50));
  // The track and its keys need new ids: selections name keys by id alone, so a shared id would
  // make one edit hit both objects.
  EXPECT_NE(copy.id, source.id);
  EXPECT_NE(copy.position_keys[0].id, source.position_keys[0].id);
  EXPECT_NE(copy.rotation_keys[0].id, source.rotation_keys[0].id);
  EXPECT_EQ(sample_object_track(copy, 3, Transform{}), sample_object_track(source, 3, Transform{}));
  EXPECT_EQ(copy.scale_behavior, source.scale_behavior);

  TransformAnimationClip retained = clip_;
  retain_tracks_of_objects(retained, IdSet{kOther});
  ASSERT_EQ(retained.tracks.size(), 1u);
  EXPECT_EQ(retained.tracks[0].target_object_id, kOther);
  // An empty set names no object to keep, so every track goes.
  retain_tracks_of_objects(retained, {});
  EXPECT_TRUE(retained.tracks.empty());

  // Ids without a track in the clip are ignored.
  remove_tracks_of_objects(clip_, IdSet{kOther, id_of(404)});
  ASSERT_EQ(clip_.tracks.size(), 1u);
  EXPECT_EQ(clip_.tracks[0].target_object_id, kObject);
}

TEST_F(AnimationEditing, PropertyKeyRecordedTwiceLeavesTheNewer) {
  const Uuid clip = id_of(7);
  SceneComponents components;
  components.camera = SceneCamera{};
  // A property key is identified by its clip and frame together, so the key for id 8 can share
  // frame 10 with this one, while the later call for the same clip replaces it.
  set_scene_property_key(components, clip, 10, KeyInterpolation::linear);
  set_scene_property_key(components, id_of(8), 10, KeyInterpolation::linear);
  components.camera->field_of_view = 0.5f;
  set_scene_property_key(components, clip, 10, KeyInterpolation::ease_in);
  set_scene_property_key(components, clip, -4, KeyInterpolation::stepped);
  // Four calls leave three keys. The frame -4 is clamped to 0 and sorts first; the replacement at
  // frame 10 goes in after the key of id 8.
  ASSERT_EQ(components.property_keys.size(), 3u);
  EXPECT_EQ(components.property_keys[0].frame, 0);
  EXPECT_EQ(components.property_keys[1].clip_id, id_of(8));  // stable among equal frames
  const ScenePropertyKey& newer = components.property_keys[2];
  EXPECT_EQ(newer.interpolation, KeyInterpolation::ease_in);
  // The key holds the camera's values from the moment it was recorded, so the newer one has the
  // field of view set just before that call.
  EXPECT_EQ(newer.camera->field_of_view, 0.5f);
  // The components have no light, so the key records none.
  EXPECT_FALSE(newer.light);
}

TEST(AnimationNormalization, RepairsRatesDurationsAndKeys) {
  AnimationLibrary library;
  library.schema_version = 0;
  TransformAnimationClip clip;
  clip.frame_rate = 500;
  clip.duration_frames = -4;
  ObjectTransformTrack track;
  // The keys are out of order, with one negative frame and two keys on frame 7, so the repair has
  // to clamp, sort and drop a duplicate.
  track.position_keys = {{id_of(1), 7, {1, 0, 0}, KeyInterpolation::linear},
                         {id_of(2), -2, {2, 0, 0}, KeyInterpolation::linear},
                         {id_of(3), 7, {3, 0, 0}, KeyInterpolation::linear}};
  track.scale_keys = {{id_of(4), 200, {}, KeyInterpolation::linear}};
  clip.tracks = {track, ObjectTransformTrack{}};
  TransformAnimationClip slow;
  slow.frame_rate = -3;
  library.clips = {clip, slow};

  const AnimationLibrary normal = normalize_animation_library(library);
  // A lower schema version is raised to 2, while a higher one, as in the 9 below, is left as it
  // is.
  EXPECT_EQ(normal.schema_version, 2u);
  // The frame rate is held between 1 and 240, and the duration is at least 1.
  EXPECT_EQ(normal.clips[0].frame_rate, 240);
  EXPECT_EQ(normal.clips[0].duration_frames, 1);
  EXPECT_EQ(normal.clips[1].frame_rate, 1);
  const auto& keys = normal.clips[0].tracks[0].position_keys;
  // The key at -2 moves to 0 and to the front. Of the two keys on frame 7, the one later in the
  // list, id 3, stays.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (VectorKeyframe{id_of(2), 0, {2, 0, 0}, KeyInterpolation::linear}));
  EXPECT_EQ(keys[1], (VectorKeyframe{id_of(3), 7, {3, 0, 0}, KeyInterpolation::linear}));
  // Unlike set_transform_key, the repair does not stretch the clip to reach its last key.
  EXPECT_EQ(normal.clips[0].tracks[0].scale_keys[0].frame, 200);  // beyond the duration: kept
  EXPECT_EQ(normal.clips[0].tracks.size(), 2u);                   // empty tracks stay

  library.schema_version = 9;
  EXPECT_EQ(normalize_animation_library(library).schema_version, 9u);
  // Normalizing a library that is already normal changes nothing, so it can be run again at no
  // cost to the data.
  EXPECT_EQ(normalize_animation_library(normal), normal);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
