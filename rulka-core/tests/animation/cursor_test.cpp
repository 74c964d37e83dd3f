/*
 * Checks where a transform edit goes while an animation cursor is set, and how a camera gesture
 * becomes an ordinary component edit. With no cursor the edit changes the object and can be
 * undone. With auto-key off it is staged in transform_overrides, and with auto-key on it becomes
 * keys in the cursor's clip, or moves the object if that clip does not exist. Further tests cover
 * what a cursor change does to staged poses and the coalescing key, and how a posed copy is built.
 * The camera tests build an edit, commit it to a copy of the document and inspect the resulting
 * object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/edit/animation_cursor.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/scene/camera_gesture_edit.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::object_of;

const Uuid kA = id_of(1), kB = id_of(2), kMissing = id_of(99), kClip = id_of(50);
const Uuid kTarget = id_of(10), kCamera = id_of(11);

Transform at_x(float x) { return Transform{{x, 0, 0}, {}, {1, 1, 1}}; }

class AnimationCursorTest : public ::testing::Test {
 protected:
  // A alone is selected, which matters for pending_key_selection: keys written for B must not
  // alter it. The clip's id is replaced by kClip so that the cursors built below find it.
  AnimationCursorTest() {
    document_ = test::document_with_objects({test::edit_test_object(kA, "A"), test::edit_test_object(kB, "B")});
    TransformAnimationClip clip = new_animation_clip("Clip");
    clip.id = kClip;
    document_.model.animation.clips.push_back(clip);
    document_.selection.object_ids = {kA};
    document_.selection.active_object_id = kA;
  }

  // The auto-key test expects this ease_in on the keys it writes, so the two have to change
  // together.
  AnimationCursor cursor(std::int32_t frame, bool auto_key, const Uuid& clip = kClip) const {
    return AnimationCursor{clip, {}, frame, KeyInterpolation::ease_in, auto_key};
  }

  // Members are initialised before the constructor body runs, so the seeding is in place when the
  // body creates the clip.
  ScopedSeededIds ids_{7};
  Document document_;
};

TEST_F(AnimationCursorTest, WithoutCursorEditsMoveObjects) {
  document_.transform_overrides[kB] = at_x(9);  // left from before; does not count
  ASSERT_TRUE(commit_edit(document_, edit::SetObjectTransform{kA, at_x(3)}, CoalescingKey::none()));
  EXPECT_EQ(object_of(document_, kA).transform, at_x(3));
  EXPECT_EQ(document_.undo_stack.size(), 1u);
  EXPECT_EQ(transform_override_for(document_, kA), at_x(3));
  // The leftover entry of B is still returned: without a cursor the edit does not clear overrides,
  // and the lookup prefers them to the object's own transform.
  EXPECT_EQ(transform_override_for(document_, kB), at_x(9));
  EXPECT_EQ(transform_override_for(document_, kMissing), std::nullopt);
}

TEST_F(AnimationCursorTest, AutoKeyOffStagesOverrides) {
  set_animation_cursor(document_, cursor(10, false));
  const std::uint64_t revision = document_.revision;
  const auto result = commit_edit(document_, edit::SetObjectTransform{kA, at_x(3)}, CoalescingKey::none());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->changed);
  // The pose is staged, not applied: the object keeps its transform and there is nothing to undo,
  // yet the revision still goes up by one.
  EXPECT_EQ(object_of(document_, kA).transform, Transform{});
  EXPECT_TRUE(document_.undo_stack.empty());
  EXPECT_EQ(document_.revision, revision + 1);
  EXPECT_EQ(transform_override_for(document_, kA), at_x(3));

  // A later entry for the same object wins.
  ASSERT_TRUE(commit_edit(document_, edit::SetObjectTransforms{{{kA, at_x(4)}, {kB, at_x(1)}, {kA, at_x(5)}}},
                          CoalescingKey::none()));
  EXPECT_EQ(transform_override_for(document_, kA), at_x(5));
  EXPECT_EQ(transform_override_for(document_, kB), at_x(1));

  // An empty list is still a change.
  const auto empty = commit_edit(document_, edit::SetObjectTransforms{}, CoalescingKey::none());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->changed);
  // Three commits have succeeded since the revision was read, the single edit, the list and the
  // empty list, and each added one.
  EXPECT_EQ(document_.revision, revision + 3);

  // The same frame keeps the staged pose; another frame discards it.
  set_animation_cursor(document_, cursor(10, false));
  EXPECT_EQ(transform_override_for(document_, kA), at_x(5));
  set_animation_cursor(document_, cursor(11, false));
  EXPECT_TRUE(document_.transform_overrides.empty());
  // With the override gone and no keys in the clip, the lookup comes back to the object's own
  // transform, which staging had left alone.
  EXPECT_EQ(transform_override_for(document_, kA), Transform{});
}

TEST_F(AnimationCursorTest, MissingObjectStagesAndKeysNothing) {
  for (const bool auto_key : {false, true}) {
    // Going through no cursor drops anything staged in the round before; setting the same clip and
    // frame again would keep it.
    set_animation_cursor(document_, std::nullopt);
    set_animation_cursor(document_, cursor(10, auto_key));
    const ProjectModel before = document_.model;
    const std::uint64_t revision = document_.revision;
    // A is valid and comes first in the list, so applying entries one by one would leave A staged
    // or keyed before the missing object is noticed. The checks below demand all or nothing.
    const auto result =
        commit_edit(document_, edit::SetObjectTransforms{{{kA, at_x(1)}, {kMissing, at_x(2)}}}, CoalescingKey::none());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().object_id, kMissing);
    EXPECT_EQ(document_.model, before);
    EXPECT_TRUE(document_.transform_overrides.empty());
    EXPECT_FALSE(document_.pending_key_selection);
    EXPECT_EQ(document_.revision, revision);
  }
}

TEST_F(AnimationCursorTest, AutoKeyWithoutItsClipMovesTheObject) {
  // No clip has id 404, so auto-key has nowhere to put a key, and the edit goes to the object
  // instead of failing.
  set_animation_cursor(document_, cursor(10, true, id_of(404)));
  ASSERT_TRUE(commit_edit(document_, edit::SetObjectTransform{kA, at_x(3)}, CoalescingKey::none()));
  EXPECT_EQ(object_of(document_, kA).transform, at_x(3));
  EXPECT_TRUE(document_.model.animation.clips[0].tracks.empty());
}

TEST_F(AnimationCursorTest, AutoKeyWritesKeysAtTheCursor) {
  set_animation_cursor(document_, cursor(12, true));
  document_.transform_overrides[kB] = at_x(8);
  const Transform moved{{1, 2, 3}, {0.5f, 0, 0}, {2, 2, 2}};
  ASSERT_TRUE(commit_edit(document_, edit::SetObjectTransform{kA, moved}, CoalescingKey::animation()));

  EXPECT_EQ(object_of(document_, kA).transform, Transform{});  // keyed, not moved
  // Writing keys clears the whole override map, including the entry of B, which this edit did not
  // name.
  EXPECT_TRUE(document_.transform_overrides.empty());
  const TransformAnimationClip& clip = document_.model.animation.clips[0];
  const ObjectTransformTrack* track = find_object_track(clip, kA);
  ASSERT_NE(track, nullptr);
  // Sampling at the keyed frame gives back position, rotation and scale, so all three channels
  // must have received a key and not just the changed ones.
  EXPECT_EQ(sample_object_track(*track, 12, Transform{}), moved);
  EXPECT_EQ(track->position_keys[0].frame, 12);
  EXPECT_EQ(track->position_keys[0].interpolation, KeyInterpolation::ease_in);
  // A is selected, so the ids of its new keys become the pending key selection, one for each
  // channel.
  ASSERT_TRUE(document_.pending_key_selection);
  EXPECT_EQ(*document_.pending_key_selection,
            (IdSet{track->position_keys[0].id, track->rotation_keys[0].id, track->scale_keys[0].id}));
  EXPECT_EQ(document_.undo_stack.size(), 1u);

  // Keys of an unselected object leave the pending selection alone.
  const IdSet pending = *document_.pending_key_selection;
  ASSERT_TRUE(commit_edit(document_, edit::SetObjectTransform{kB, at_x(4)}, CoalescingKey::none()));
  EXPECT_NE(find_object_track(document_.model.animation.clips[0], kB), nullptr);
  EXPECT_EQ(*document_.pending_key_selection, pending);

  // One undo for each commit: the first takes back B's keys, the second A's, along with the tracks
  // that were created for them.
  ASSERT_TRUE(undo(document_));
  ASSERT_TRUE(undo(document_));
  EXPECT_TRUE(document_.model.animation.clips[0].tracks.empty());
}

TEST_F(AnimationCursorTest, AutoKeyAtANegativeFrameKeysFrameZero) {
  set_animation_cursor(document_, cursor(-5, true));
  ASSERT_TRUE(commit_edit(document_, edit::SetObjectTransform{kA, at_x(3)}, CoalescingKey::none()));
  EXPECT_EQ(find_object_track(document_.model.animation.clips[0], kA)->position_keys[0].frame, 0);
}

TEST_F(AnimationCursorTest, CursorChangesAndTheCoalescingKey) {
  const CoalescingKey animation = CoalescingKey::animation();
  // Overrides survive when clip and frame stay the same, or when there is no cursor on either
  // side. The coalescing key survives in those cases too, and the animation key also survives a
  // change of frame within one clip, so that keying can go on coalescing. The other changes reset
  // it to none.
  const struct {
    const char* name;
    std::optional<AnimationCursor> first;
    CoalescingKey stored;
    std::optional<AnimationCursor> second;
    CoalescingKey expected;
    bool overrides_kept;
  } rows[]{
      {"same clip and frame", cursor(3, false), CoalescingKey::gizmo_drag(), cursor(3, true),
       CoalescingKey::gizmo_drag(), true},
      {"same clip, other frame, animation key", cursor(3, false), animation, cursor(4, false), animation, false},
      {"same clip, other frame, other key", cursor(3, false), CoalescingKey::gizmo_drag(), cursor(4, false),
       CoalescingKey::none(), false},
      {"other clip", cursor(3, false), animation, cursor(3, false, id_of(51)), CoalescingKey::none(), false},
      {"first cursor", std::nullopt, animation, cursor(3, false), CoalescingKey::none(), false},
      {"cursor removed", cursor(3, false), animation, std::nullopt, CoalescingKey::none(), false},
      {"no cursor before or after", std::nullopt, animation, std::nullopt, animation, true},
  };
  for (const auto& row : rows) {
    document_.animation_cursor.reset();
    set_animation_cursor(document_, row.first);
    // Order matters here: setting the first cursor can itself clear the overrides and the key, so
    // both are put in place afterwards, just before the change being tested.
    document_.transform_overrides = {{kA, at_x(1)}};
    document_.last_coalescing_key = row.stored;
    set_animation_cursor(document_, row.second);
    EXPECT_EQ(document_.animation_cursor, row.second) << row.name;
    EXPECT_EQ(document_.last_coalescing_key, row.expected) << row.name;
    EXPECT_EQ(!document_.transform_overrides.empty(), row.overrides_kept) << row.name;
  }
}

TEST_F(AnimationCursorTest, PosedSnapshot) {
  document_.model.objects[1].parent_id = kA;
  document_.selection.vertex_ids = {id_of(1234)};
  Document plain = posed_model_snapshot(document_);
  // Without a cursor the snapshot must match a new editor made from a clone of the model, with the
  // selection carried over, including the vertex id set above.
  Document expected = create_editor(clone_document_model(document_.model));
  expected.selection = document_.selection;
  EXPECT_EQ(plain.model, expected.model);
  EXPECT_EQ(plain.selection, expected.selection);
  EXPECT_FALSE(plain.animation_cursor);

  // Staged overrides without a cursor do not pose the copy.
  document_.transform_overrides[kA] = at_x(7);
  EXPECT_EQ(posed_model_snapshot(document_).model, expected.model);

  AnimationCursor posed_cursor = cursor(2, false);
  posed_cursor.preview_pose = {{kA, at_x(5)}, {kB, at_x(6)}};
  // The cursor is assigned directly because set_animation_cursor, going from no cursor to one,
  // would drop the override just staged for A.
  document_.animation_cursor = posed_cursor;
  const ProjectModel source = document_.model;
  const Document posed = posed_model_snapshot(document_);
  EXPECT_EQ(object_of(posed, kA).transform, at_x(7));  // the staged override first
  EXPECT_EQ(object_of(posed, kB).transform, at_x(6));  // then the preview pose
  // The pose is now part of the copy's objects, so the copy holds no cursor or override that could
  // apply it again. The source model must stay as it was.
  EXPECT_FALSE(posed.animation_cursor);
  EXPECT_TRUE(posed.transform_overrides.empty());
  EXPECT_TRUE(posed.undo_stack.empty());
  EXPECT_EQ(document_.model, source);
}

// Camera at (0, 0, 4) looking down -Z at an aim target at the origin.
class CameraGestureTest : public ::testing::Test {
 protected:
  CameraGestureTest() {
    SceneObject target = test::edit_test_object(kTarget, "Target");
    SceneObject camera = test::edit_test_object(kCamera, "Camera");
    camera.transform.position = {0, 0, 4};
    camera.components = SceneComponents{};
    camera.components->camera = SceneCamera{};
    camera.components->aim = AimConstraint{kTarget};
    document_ = test::document_with_objects({target, camera});
  }

  // Relies on the order given to document_with_objects: target at 0, camera at 1. The reference
  // may not outlive an insertion into the vector, so call this again after adding an object.
  SceneObject& camera() { return document_.model.objects[1]; }

  // The camera's transform and components after the gesture, or none.
  std::optional<SceneObject> after(const CameraGesture& gesture) {
    // An empty result means that the gesture makes no edit. Otherwise the edit is committed to a
    // copy, so each gesture within a test starts from the same camera.
    auto edit = build_object_component_edit(document_.model, kCamera, gesture);
    if (!edit) return std::nullopt;
    Document copy = document_;
    EXPECT_TRUE(commit_standalone_edit(copy, std::move(*edit)));
    return object_of(copy, kCamera);
  }

  ScopedSeededIds ids_{3};
  Document document_;
};

void expect_near(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A factor below 1 brings the camera closer. The distance stands in for the distance to the target
// when the camera has no aim, but it must be positive and finite either way.
CameraGesture zoom(float factor, float distance = 1.0f) { return CameraGesture{{}, {}, factor, distance}; }

TEST_F(CameraGestureTest, GesturesThatMakeNoEdit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A factor of 1 without orbit or pan changes nothing. The other rows are refused as a whole, for
  // a zoom factor or distance that is zero or negative, or for a value that is not finite. The
  // distance is checked even though this camera has an aim target, whose own distance would be
  // used.
  const CameraGesture rows[]{
      zoom(1.0f),
      zoom(0.0f),
      zoom(-2.0f),
      zoom(0.5f, -1.0f),
      zoom(0.5f, 0.0f),
      CameraGesture{{nan, 0}, {}, 1, 1},
      CameraGesture{{}, {0, nan}, 1, 1},
      CameraGesture{{}, {}, nan, 1},
      CameraGesture{{1, 0}, {}, 1, std::numeric_limits<float>::infinity()},
  };
  for (const CameraGesture& gesture : rows) {
    EXPECT_FALSE(build_object_component_edit(document_.model, kCamera, gesture))
        << gesture.zoom_factor << " " << gesture.orbit_distance;
  }
  EXPECT_FALSE(build_object_component_edit(document_.model, kTarget, zoom(0.5f)));  // no components
  // The components stay, still holding the aim, but without a camera among them there is no edit.
  camera().components->camera.reset();
  EXPECT_FALSE(build_object_component_edit(document_.model, kCamera, zoom(0.5f)));
  EXPECT_FALSE(build_object_component_edit(document_.model, id_of(404), zoom(0.5f)));
}

TEST_F(CameraGestureTest, PerspectiveZoomDolliesTowardsTheTarget) {
  const auto closer = after(zoom(0.5f));
  ASSERT_TRUE(closer);
  // The target is 4 away, so a factor of 0.5 leaves a distance of 2.
  expect_near(closer->transform.position, {0, 0, 2});
  EXPECT_EQ(closer->components, camera().components);

  const auto far = after(zoom(1e6f));
  ASSERT_TRUE(far);
  // The new distance is held between 0.05 and 10000. Here 4 * 1e6 stops at 10000; below, 4 * 1e-6
  // stops at 0.05, which keeps the camera from reaching the target and losing its direction.
  expect_near(far->transform.position, {0, 0, 10000}, 0.01f);

  const auto near = after(zoom(1e-6f));
  ASSERT_TRUE(near);
  expect_near(near->transform.position, {0, 0, 0.05f}, 1e-4f);
}

TEST_F(CameraGestureTest, OrthographicZoomScalesTheSize) {
  camera().components->camera->projection = SceneCameraProjection::orthographic;
  camera().components->camera->orthographic_size = 1;
  // The factor multiplies the size of 1 and the result is held between 0.04 and 50, so 0.001 gives
  // 0.04, 100 gives 50 and 2 gives 2. The camera itself does not move.
  for (const auto& [factor, size] : {std::pair{0.001f, 0.04f}, std::pair{100.0f, 50.0f}, std::pair{2.0f, 2.0f}}) {
    const auto zoomed = after(zoom(factor));
    ASSERT_TRUE(zoomed);
    EXPECT_FLOAT_EQ(zoomed->components->camera->orthographic_size, size);
    EXPECT_EQ(zoomed->transform.position, (Vector3{0, 0, 4}));
  }
}

TEST_F(CameraGestureTest, OrbitAndPanAboutTheAimTarget) {
  // A quarter turn (0.008 rad per unit, about the camera's up axis through
  // the target) swings the camera from +Z to +X of the target.
  const float quarter = 1.5707963f / 0.008f;
  const auto orbited = after(CameraGesture{{-quarter, 0}, {}, 1, 1});
  ASSERT_TRUE(orbited);
  expect_near(orbited->transform.position, {4, 0, 0});
  // Half a turn the other way and up ends at the far side, raised.
  const auto over = after(CameraGesture{{2 * quarter, -quarter / 2}, {}, 1, 1});
  ASSERT_TRUE(over);
  // Whatever the angles, orbiting keeps the camera on a sphere around the target, so its distance
  // from the origin is still 4.
  EXPECT_NEAR(fused_length(over->transform.position), 4.0f, 1e-3f);

  // Pan is scaled by the distance to the target, not the gesture's distance.
  const auto panned = after(CameraGesture{{}, {500, 250}, 1, 123});
  ASSERT_TRUE(panned);
  // Pan moves the camera by 0.002 times the distance for each unit: 500 * 0.002 * 4 = 4 to the
  // left and 250 * 0.002 * 4 = 2 up. Using the gesture's 123 would give 123 and 61.5.
  expect_near(panned->transform.position, {-4, 2, 4});
}

TEST_F(CameraGestureTest, WithoutAimTheCameraTurnsInPlace) {
  camera().components->aim.reset();
  const auto turned = after(CameraGesture{{100, 0}, {}, 1, 1});
  ASSERT_TRUE(turned);
  expect_near(turned->transform.position, {0, 0, 4});
  // 100 units at 0.008 rad each make 0.8 rad about y; fabs leaves the direction of the turn open.
  EXPECT_NEAR(std::fabs(turned->transform.rotation.y), 0.8f, 1e-4f);

  // Pan and dolly use the gesture's distance, floored at 0.05.
  const auto panned = after(CameraGesture{{}, {500, 0}, 1, 2});
  ASSERT_TRUE(panned);
  expect_near(panned->transform.position, {-2, 0, 4});
  const auto floored = after(CameraGesture{{}, {500, 0}, 1, 0.01f});
  ASSERT_TRUE(floored);
  // 500 * 0.002 * 0.05 = 0.05. Without the floor, the distance of 0.01 would move the camera by
  // 0.01 only.
  expect_near(floored->transform.position, {-0.05f, 0, 4}, 1e-5f);
  const auto dolly = after(zoom(0.5f, 2));
  ASSERT_TRUE(dolly);
  // The pivot lies 2 ahead of the camera, at z = 2. Halving that distance to 1 puts the camera at
  // z = 3.
  expect_near(dolly->transform.position, {0, 0, 3});
}

TEST_F(CameraGestureTest, KeepsTheParentRelativePlacement) {
  // Under a parent moved by +10 in x, the same world motion gives a local
  // position 10 less.
  SceneObject parent = test::edit_test_object(id_of(77), "Rig");
  parent.transform.position = {10, 0, 0};
  camera().parent_id = parent.id;
  // The parent's +10 and this -10 cancel, so in the world the camera stands at (0, 0, 4) as in the
  // other tests. The dolly is worked out there, and the result is turned back into a local
  // position.
  camera().transform.position = {-10, 0, 4};
  document_.model.objects.push_back(parent);
  // The rig was appended at index 2. The link is set on both sides, parent_id on the camera and
  // children_ids here.
  document_.model.objects[2].children_ids = {kCamera};
  const auto closer = after(zoom(0.5f));
  ASSERT_TRUE(closer);
  expect_near(closer->transform.position, {-10, 0, 2});
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
