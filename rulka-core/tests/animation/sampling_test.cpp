/*
 * Checks how keyframe channels, clip playback and scene property keys turn a frame or a time into
 * values. Small helpers build keys with three different components and a ramp whose x equals its
 * frame, so an expected value can be read straight from the frame asked for. The tests climb from
 * single channels to object tracks, then to poses drawn from a library of clips, and last to
 * camera and light settings. The pose and property tests each build their own copy of the sample
 * scene, so no order between tests matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "rulka/core/animation/animation_sampling.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using Mode = ChannelBehaviorMode;

// The id follows from the frame alone, so two keys built for the same frame share an id; a test
// that needs two such keys must give one of them another id. The value fills the vector as (v, -v,
// 2v), so 10 gives (10, -10, 20) and a swapped or skipped component shows up.
VectorKeyframe key(std::int32_t frame, float value, KeyInterpolation interpolation = KeyInterpolation::linear) {
  return VectorKeyframe{id_of(1000 + static_cast<std::uint64_t>(frame)), frame, Vector3{value, -value, 2 * value},
                        interpolation};
}

// Keys at 0 (value 0) and 10 (value 10), linear.
const std::vector<VectorKeyframe> kRamp{key(0, 0), key(10, 10)};

// Returns x only, which on this ramp equals the frame anywhere from 0 to 10; the empty fallback
// plays no part because the channel has keys.
float ramp_at(double frame, Mode pre, Mode post) { return sample_channel(kRamp, frame, Vector3{}, pre, post).x; }

TransformAnimationClip clip_of(std::int32_t rate, std::int32_t duration, PlaybackMode mode) {
  TransformAnimationClip clip;
  clip.frame_rate = rate;
  clip.duration_frames = duration;
  clip.playback_mode = mode;
  return clip;
}

double frame_at(std::int32_t rate, std::int32_t duration, PlaybackMode mode, double seconds) {
  return clip_time_to_frame(clip_of(rate, duration, mode), seconds);
}

// Extrapolation of a channel before and after its keys, and the frame of a
// clip after a playback time, in every mode.
TEST(AnimationSampling, ExtrapolationAndPlaybackTable) {
  constexpr auto kConstant = Mode::constant, kRepeat = Mode::repeat, kOscillate = Mode::oscillate,
                 kOffset = Mode::offset_repeat;
  constexpr auto kOnce = PlaybackMode::once, kLoop = PlaybackMode::loop, kPingPong = PlaybackMode::ping_pong;
  struct Row {
    const char* name;
    std::function<double()> actual;
    double expected;
  };
  // In the repeating modes frames fold over the 10-frame span. At 17.5, repeat would give 7.5
  // while oscillate runs back from 10 to 2.5; at 15 both give 5, so that row alone can't tell them
  // apart. Offset repeat adds the ramp's rise of 10 per cycle: 32.5 is 3 cycles plus 2.5. Playback
  // folds likewise over 90 frames: 4 s is frame 120, which loops to 30 and ping-pongs to 180 - 120
  // = 60. A duration of 0 or -4 is taken as 1, so 1.25 ping-pongs to 2 - 1.25 = 0.75.
  const std::vector<Row> rows{
      // After the last key: the post mode.
      {"post constant at 15", [&] { return ramp_at(15, kRepeat, kConstant); }, 10},
      {"post repeat at 15", [&] { return ramp_at(15, kConstant, kRepeat); }, 5},
      {"post oscillate at 15", [&] { return ramp_at(15, kConstant, kOscillate); }, 5},
      {"post offsetRepeat at 15", [&] { return ramp_at(15, kConstant, kOffset); }, 15},
      {"post repeat at the last key", [&] { return ramp_at(10, kConstant, kRepeat); }, 10},
      {"post repeat one span later", [&] { return ramp_at(20, kConstant, kRepeat); }, 0},
      {"post oscillate on the way back", [&] { return ramp_at(17.5, kConstant, kOscillate); }, 2.5},
      {"post oscillate second cycle", [&] { return ramp_at(25, kConstant, kOscillate); }, 5},
      {"post offsetRepeat two cycles", [&] { return ramp_at(20, kConstant, kOffset); }, 20},
      {"post offsetRepeat fraction", [&] { return ramp_at(32.5, kConstant, kOffset); }, 32.5},
      // Before the first key: the pre mode.
      {"pre constant at -5", [&] { return ramp_at(-5, kConstant, kRepeat); }, 0},
      {"pre repeat at -5", [&] { return ramp_at(-5, kRepeat, kConstant); }, 5},
      {"pre oscillate at -5", [&] { return ramp_at(-5, kOscillate, kConstant); }, 5},
      {"pre offsetRepeat at -5", [&] { return ramp_at(-5, kOffset, kConstant); }, -5},
      {"pre offsetRepeat whole cycle", [&] { return ramp_at(-10, kOffset, kConstant); }, -10},
      {"pre oscillate at -12", [&] { return ramp_at(-12, kOscillate, kConstant); }, 8},
      {"pre repeat at -12", [&] { return ramp_at(-12, kRepeat, kConstant); }, 8},
      {"inside the keys no mode applies", [&] { return ramp_at(2.5, kOffset, kOffset); }, 2.5},
      // Playback: 30 frames per second, 90 frames.
      {"once at 1 s", [] { return frame_at(30, 90, kOnce, 1); }, 30},
      {"loop at 1 s", [] { return frame_at(30, 90, kLoop, 1); }, 30},
      {"pingPong at 1 s", [] { return frame_at(30, 90, kPingPong, 1); }, 30},
      {"once at 4 s", [] { return frame_at(30, 90, kOnce, 4); }, 90},
      {"loop at 4 s", [] { return frame_at(30, 90, kLoop, 4); }, 30},
      {"pingPong at 4 s", [] { return frame_at(30, 90, kPingPong, 4); }, 60},
      {"pingPong at 7 s", [] { return frame_at(30, 90, kPingPong, 7); }, 30},
      {"loop keeps the fraction", [] { return frame_at(30, 90, kLoop, 3.05); }, 30 * 3.05 - 90},
      {"once at a negative time", [] { return frame_at(30, 90, kOnce, -2); }, 0},
      {"loop at a negative time", [] { return frame_at(30, 90, kLoop, -2); }, 0},
      {"pingPong at a negative time", [] { return frame_at(30, 90, kPingPong, -2); }, 0},
      {"NaN time counts as 0", [] { return frame_at(30, 90, kPingPong, std::nan("")); }, 0},
      {"rate 0 counts as 1", [] { return frame_at(0, 90, kOnce, 2.5); }, 2.5},
      {"duration 0 counts as 1 (once)", [] { return frame_at(30, 0, kOnce, 2); }, 1},
      {"duration 0 counts as 1 (loop)", [] { return frame_at(0, 0, kLoop, 2.5); }, 0.5},
      {"duration 0 counts as 1 (pingPong)", [] { return frame_at(0, -4, kPingPong, 1.25); }, 0.75},
  };
  for (const Row& row : rows) EXPECT_NEAR(row.actual(), row.expected, 1e-5) << row.name;
}

TEST(AnimationSampling, OffsetRepeatShiftsEveryComponent) {
  // Frame 15 is one span plus 5: the sample at 5 is (5, -5, 10), and the rise from first to last
  // key, (10, -10, 20), is added once.
  const Vector3 value = sample_channel(kRamp, 15, Vector3{}, Mode::constant, Mode::offset_repeat);
  EXPECT_EQ(value, (Vector3{15, -15, 30}));
}

TEST(AnimationSampling, InterpolationWeightsAtTheMiddle) {
  const struct {
    KeyInterpolation interpolation;
    float weight;
  } rows[]{{KeyInterpolation::stepped, 0.0f},
           {KeyInterpolation::linear, 0.5f},
           {KeyInterpolation::ease_in, 0.25f},
           {KeyInterpolation::ease_out, 0.75f},
           {KeyInterpolation::ease_in_out, 0.5f}};
  for (const auto& row : rows) {
    // The earlier key's interpolation shapes the segment; the last key's has
    // no effect.
    const std::vector<VectorKeyframe> keys{key(0, 0, row.interpolation), key(10, 1, KeyInterpolation::stepped)};
    // The keys run from 0 to 1, so the sampled x at frame 5 of 10 is the weight itself. Ease-in
    // squares the half to 0.25, and ease-out mirrors that to 0.75.
    EXPECT_FLOAT_EQ(sample_channel(keys, 5, {}, Mode::constant, Mode::constant).x, row.weight)
        << static_cast<int>(row.interpolation);
  }
  // At the middle ease-in-out can't be told from linear, as both give 0.5, so a quarter is checked
  // too: 3 x 0.0625 - 2 x 0.015625 = 0.15625.
  EXPECT_FLOAT_EQ(key_interpolation_weight(KeyInterpolation::ease_in_out, 0.25f), 0.15625f);
}

TEST(AnimationSampling, SteppedHoldsUntilTheNextKey) {
  const std::vector<VectorKeyframe> keys{key(0, 1, KeyInterpolation::stepped), key(10, 5), key(20, 45)};
  EXPECT_EQ(sample_channel(keys, 9.999, {}, Mode::constant, Mode::constant).x, 1);
  EXPECT_EQ(sample_channel(keys, 10, {}, Mode::constant, Mode::constant).x, 5);
  // Past the middle key the search finds the right segment.
  EXPECT_FLOAT_EQ(sample_channel(keys, 15, {}, Mode::constant, Mode::constant).x, 25);
  // The segment from 10 to 20 is 95% done: 5 + 0.95 x 40 = 43.
  EXPECT_FLOAT_EQ(sample_channel(keys, 19.5, {}, Mode::constant, Mode::constant).x, 43);
}

TEST(AnimationSampling, DegenerateChannels) {
  const Vector3 fallback{7, 8, 9};
  EXPECT_EQ(sample_channel({}, 3, fallback, Mode::repeat, Mode::repeat), fallback);

  const std::vector<VectorKeyframe> one{key(4, 2)};
  // One key spans zero frames, so there is no cycle to repeat or mirror; whatever the mode, the
  // key's own value must come back, even far out at 1e9.
  for (const double frame : {-100.0, 0.0, 4.0, 4.5, 1e9}) {
    for (const Mode mode : {Mode::constant, Mode::repeat, Mode::oscillate, Mode::offset_repeat}) {
      EXPECT_EQ(sample_channel(one, frame, fallback, mode, mode), one[0].value) << frame;
    }
  }
  // Keys on one frame (as an unrepaired file may hold) give the first.
  const std::vector<VectorKeyframe> same_frame{key(4, 2), VectorKeyframe{id_of(9), 4, {3, 3, 3}}};
  EXPECT_EQ(sample_channel(same_frame, 10, fallback, Mode::offset_repeat, Mode::offset_repeat).x, 2);

  // A frame that isn't finite can't be folded into the key range. All three give the first key's
  // value, so even positive infinity doesn't reach the last key or add an offset.
  for (const double frame :
       {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(sample_channel(kRamp, frame, fallback, Mode::offset_repeat, Mode::offset_repeat), kRamp[0].value);
  }
}

TEST(AnimationSampling, TrackChannelsUseTheirOwnKeysAndBehaviours) {
  ObjectTransformTrack track;
  track.position_keys = kRamp;
  // Only the position channel repeats; scale keeps its default behaviour. At frame 15 position
  // therefore folds back to 5 while scale holds its last key, 3.
  track.position_behavior.post = Mode::repeat;
  track.scale_keys = {key(0, 1), key(10, 3)};
  const Transform fallback{{1, 2, 3}, {0.1f, 0.2f, 0.3f}, {4, 4, 4}};

  const Transform at = sample_object_track(track, 15, fallback);
  EXPECT_EQ(at.position, (Vector3{5, -5, 10}));
  EXPECT_EQ(at.rotation, fallback.rotation);  // no rotation keys
  EXPECT_EQ(at.scale, (Vector3{3, -3, 6}));   // constant after the last key
}

// Three objects: A animated by the main clip, B only by `other`, C by none.
struct PoseFixture {
  AnimationLibrary library;
  std::vector<SceneObject> objects;
  Uuid main_id = id_of(100), other_id = id_of(101);
  Uuid a = id_of(1), b = id_of(2), c = id_of(3);

  PoseFixture() {
    TransformAnimationClip main = clip_of(30, 90, PlaybackMode::loop);
    main.id = main_id;
    ObjectTransformTrack track_a;
    track_a.target_object_id = a;
    track_a.position_keys = {key(0, 0), key(90, 90)};
    main.tracks.push_back(track_a);

    // 10 frames per second over 10 frames, looping: frame = (10 t) mod 10.
    TransformAnimationClip other = clip_of(10, 10, PlaybackMode::loop);
    other.id = other_id;
    ObjectTransformTrack track_b;
    track_b.target_object_id = b;
    track_b.position_keys = {key(0, 0), key(10, 100)};
    other.tracks.push_back(track_b);
    // A has a track in both clips, so its x tells which clip was used: at 1.5 s the main clip
    // gives 45 and this one 50.
    ObjectTransformTrack other_a = track_b;
    other_a.target_object_id = a;
    other.tracks.push_back(other_a);

    library.clips = {main, other};
    for (const Uuid& id : {a, b, c}) {
      SceneObject object;
      object.id = id;
      // No key can produce this position, since key values have the form (v, -v, 2v); seeing it,
      // or scale 2, in a pose means that the object's own transform filled the channel.
      object.transform.position = {-1, -1, -1};
      object.transform.scale = {2, 2, 2};
      objects.push_back(object);
    }
  }
};

TEST(AnimationSampling, ClipPoseWithoutPreviewAll) {
  const PoseFixture f;
  EXPECT_TRUE(sample_clip_transforms(f.library, f.objects, id_of(555), 10, false, {}, std::nullopt).empty());

  const IdMap<Transform> pose = sample_clip_transforms(f.library, f.objects, f.main_id, 45, false, {}, std::nullopt);
  // Without the preview flag only the main clip's tracks count, so B is absent although the other
  // clip animates it.
  ASSERT_EQ(pose.size(), 1u);
  EXPECT_EQ(pose.at(f.a).position, (Vector3{45, -45, 90}));
  EXPECT_EQ(pose.at(f.a).scale, (Vector3{2, 2, 2}));  // the object's own value fills the channel
}

TEST(AnimationSampling, ClipPoseWithPreviewAll) {
  const PoseFixture f;
  // Frame 45 of the 30 fps main clip is 1.5 s: frame 15 mod 10 = 5 of `other`.
  IdMap<Transform> pose = sample_clip_transforms(f.library, f.objects, f.main_id, 45, true, {}, std::nullopt);
  ASSERT_EQ(pose.size(), 2u);
  EXPECT_EQ(pose.at(f.a).position.x, 45);  // the main clip wins over the first clip
  EXPECT_EQ(pose.at(f.b).position.x, 50);
  EXPECT_FALSE(pose.contains(f.c));

  // A chosen clip that animates the object wins; the other clip's frame is
  // whole (floor of 0.7 s x 10 = 7).
  IdMap<Uuid> choice{{f.a, f.other_id}, {f.c, f.other_id}};
  // At 0.75 s the other clip stands at 7.5, which is floored to 7, so both objects read 70 and not
  // 75. B has no entry in the choices and still takes the other clip.
  pose = sample_clip_transforms(f.library, f.objects, f.main_id, 45, true, choice, 0.75);
  EXPECT_EQ(pose.at(f.a).position.x, 70);
  EXPECT_EQ(pose.at(f.b).position.x, 70);
  EXPECT_FALSE(pose.contains(f.c));  // the chosen clip has no track for C

  // The main clip itself is sampled at the given frame, not the time.
  EXPECT_FLOAT_EQ(sample_clip_transforms(f.library, f.objects, f.other_id, 3, true, {}, 0.75).at(f.b).position.x, 30);
}

// Tests index these keys by position: [0] is the clip's later key at frame 20, [1] belongs to
// another clip, and [2] is the earlier key at frame 10. Reordering the list would change what
// those tests check.
SceneComponents keyed_components(const Uuid& clip) {
  SceneComponents components;
  components.camera = SceneCamera{};
  components.light = SceneLight{};
  components.aim = AimConstraint{id_of(77)};
  SceneCamera early;
  early.field_of_view = 1.0f;
  early.near_clip = 0.5f;
  SceneCamera late = early;
  late.field_of_view = 2.0f;
  late.projection = SceneCameraProjection::orthographic;
  SceneLight dim;
  dim.intensity = 1;
  dim.color = {0, 0, 0};
  SceneLight bright = dim;
  bright.intensity = 5;
  bright.color = {1, 0.5f, 0};
  bright.kind = SceneLightKind::spot;
  // Listed out of order; another clip's key sits in between.
  components.property_keys = {
      ScenePropertyKey{clip, 20, KeyInterpolation::linear, late, bright},
      ScenePropertyKey{id_of(66), 15, KeyInterpolation::linear, SceneCamera{}, std::nullopt},
      ScenePropertyKey{clip, 10, KeyInterpolation::ease_in, early, dim},
  };
  return components;
}

TEST(AnimationSampling, PropertyKeys) {
  const Uuid clip = id_of(5);
  const SceneComponents components = keyed_components(clip);

  // A clip with no keys here, or a NaN frame, leaves the components exactly as they were.
  EXPECT_EQ(sample_scene_property_keys(components, id_of(6), 12), components);
  EXPECT_EQ(sample_scene_property_keys(components, clip, std::nan("")), components);

  // Before the first key: its settings as recorded.
  const SceneComponents before = sample_scene_property_keys(components, clip, 0);
  EXPECT_EQ(before.camera, components.property_keys[2].camera);
  EXPECT_EQ(before.light, components.property_keys[2].light);
  EXPECT_EQ(before.aim, components.aim);
  EXPECT_EQ(before.property_keys, components.property_keys);

  // Between the keys: ease-in of the earlier key, discrete fields from it.
  const SceneComponents middle = sample_scene_property_keys(components, clip, 15);
  ASSERT_TRUE(middle.camera && middle.light);
  // Frame 15 is halfway, and the earlier key's ease-in turns 0.5 into 0.25: 1 + 0.25 x (2 - 1) =
  // 1.25, and for the light 1 + 0.25 x (5 - 1) = 2. Had the other clip's key at 15 been taken, the
  // light would be missing.
  EXPECT_FLOAT_EQ(middle.camera->field_of_view, 1.25f);
  EXPECT_FLOAT_EQ(middle.camera->near_clip, 0.5f);
  EXPECT_EQ(middle.camera->projection, SceneCameraProjection::perspective);
  EXPECT_FLOAT_EQ(middle.light->intensity, 2.0f);
  EXPECT_EQ(middle.light->color, (Vector3{0.25f, 0.125f, 0}));
  EXPECT_EQ(middle.light->kind, SceneLightKind::directional);

  // After the last key: the last key's settings.
  const SceneComponents after = sample_scene_property_keys(components, clip, 30);
  EXPECT_EQ(after.camera, components.property_keys[0].camera);

  // A key without a light yields none, even where the item has one.
  SceneComponents no_light = components;
  // Index 2 is the key at frame 10, the earlier side of the blend; the key at 20 still has its
  // light, which isn't enough.
  no_light.property_keys[2].light.reset();
  EXPECT_FALSE(sample_scene_property_keys(no_light, clip, 15).light);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
