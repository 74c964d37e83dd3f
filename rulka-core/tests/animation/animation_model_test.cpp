/*
 * Checks the values a new clip starts with, then the lookup of an object's track and the
 * per-channel accessors, whose results must refer into the clip itself so that writes through them
 * reach its fields.
 */
#include <gtest/gtest.h>

#include "rulka/core/animation/animation_model.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(AnimationModel, NewClip) {
  const TransformAnimationClip clip = new_animation_clip("Walk");
  EXPECT_EQ(clip.name, "Walk");
  EXPECT_EQ(clip.frame_rate, 30);
  EXPECT_EQ(clip.duration_frames, 90);
  EXPECT_EQ(clip.playback_mode, PlaybackMode::loop);
  EXPECT_TRUE(clip.tracks.empty());
  // Two clips made with the same name still get different ids.
  EXPECT_NE(new_animation_clip("Walk").id, clip.id);
}

TEST(AnimationModel, FindTrack) {
  TransformAnimationClip clip = new_animation_clip("c");
  EXPECT_FALSE(find_object_track(clip, test::id_of(1)));
  ObjectTransformTrack first{test::id_of(10), test::id_of(1), {}, {}, {}, {}, {}, {}};
  ObjectTransformTrack second = first;
  second.id = test::id_of(11);
  // Both tracks target the same object, so the lookup has two candidates; the one stored earlier,
  // with id 10, must win over id 11.
  clip.tracks = {first, second};
  ASSERT_TRUE(find_object_track(clip, test::id_of(1)));
  EXPECT_EQ(find_object_track(clip, test::id_of(1))->id, test::id_of(10));
  EXPECT_FALSE(find_object_track(clip, test::id_of(2)));

  ObjectTransformTrack& track = *find_object_track(clip, test::id_of(1));
  channel_keys(track, TransformChannel::rotation).push_back({test::id_of(5), 3, {1, 2, 3}, KeyInterpolation::stepped});
  EXPECT_EQ(clip.tracks[0].rotation_keys.size(), 1u);
  channel_behavior(track, TransformChannel::scale).post = ChannelBehaviorMode::oscillate;
  EXPECT_EQ(clip.tracks[0].scale_behavior.post, ChannelBehaviorMode::oscillate);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
