/*
 * Feeds hand-built orbit and zoom gestures to apply_gesture_transform and checks where each change
 * lands. Each test builds a document with a camera and an empty clip, may place the animation
 * cursor on that clip, and then applies gestures. Without a cursor the stored transform changes
 * and successive steps share an undo entry. With a cursor the transform is staged as an override,
 * while the orthographic size goes to the component or, for a camera that already has keys, to a
 * key at the cursor frame.
 */
#include "rulka/core/command/camera_gestures.hpp"

#include <gtest/gtest.h>

#include "command_fixtures.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/edit/animation_cursor.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::id_of;
using test::object_of;
using test::outcome_is;

const Uuid kCamera = id_of(1);
const Uuid kClip = id_of(40);

// The camera goes in first because the keyed test reaches it as model.objects[0]. Apart from the
// projection, SceneCamera keeps its defaults, so the 4.5 in the size checks is the default
// orthographic size.
Document camera_document(SceneCameraProjection projection) {
  SceneObject camera = edit_test_object(kCamera, "Camera");
  camera.components = SceneComponents{};
  camera.components->camera = SceneCamera{};
  camera.components->camera->projection = projection;
  camera.transform.position = {0, 0, 5};
  Document document = document_with_objects({camera, edit_test_object(id_of(2), "Box")});
  TransformAnimationClip clip;
  clip.id = kClip;
  document.model.animation.clips.push_back(clip);
  return document;
}

CameraGesture orbit_step() {
  CameraGesture gesture;
  gesture.orbit_delta = {0.1f, 0.05f};
  gesture.orbit_distance = 5;
  return gesture;
}

// A factor of 0.8 shrinks an orthographic size of 4.5 to 3.6.
CameraGesture zoom_step() {
  CameraGesture gesture;
  gesture.zoom_factor = 0.8f;
  gesture.orbit_distance = 5;
  return gesture;
}

// The cursor names kClip, which camera_document has already put in the document.
void place_cursor(Document& document, std::int32_t frame) {
  AnimationCursor cursor;
  cursor.clip_id = kClip;
  cursor.frame = frame;
  set_animation_cursor(document, cursor);
}

TEST(CameraGesture, NoMotionRecordsNothing) {
  Document document = camera_document(SceneCameraProjection::perspective);
  // Only the distance is set, and a distance without an orbit delta or zoom does not count as
  // motion.
  CameraGesture still;
  still.orbit_distance = 5;
  EXPECT_TRUE(outcome_is(apply_gesture_transform(document, kCamera, still), false));
  EXPECT_TRUE(document.undo_stack.empty());
  // An id that names no object gives success without a change, not an error.
  EXPECT_TRUE(outcome_is(apply_gesture_transform(document, id_of(99), orbit_step()), false));
}

TEST(CameraGesture, StepsMergeUntilTheCallerClearsTheKey) {
  Document document = camera_document(SceneCameraProjection::perspective);
  const Transform start = object_of(document, kCamera).transform;
  EXPECT_TRUE(outcome_is(apply_gesture_transform(document, kCamera, orbit_step()), true));
  EXPECT_TRUE(outcome_is(apply_gesture_transform(document, kCamera, zoom_step()), true));
  // The zoom joins the entry opened by the orbit, so different kinds of motion merge too.
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_NE(object_of(document, kCamera).transform, start);

  document.last_coalescing_key = CoalescingKey::none();  // a pause ends the gesture
  EXPECT_TRUE(outcome_is(apply_gesture_transform(document, kCamera, orbit_step()), true));
  EXPECT_EQ(document.undo_stack.size(), 2u);
  // The second undo takes back the merged orbit and zoom together, so two undos reach the start.
  ASSERT_TRUE(undo(document));
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(object_of(document, kCamera).transform, start);
}

TEST(CameraGesture, UnkeyedCameraUnderTheCursorStagesItsTransform) {
  Document document = camera_document(SceneCameraProjection::orthographic);
  const Transform start = object_of(document, kCamera).transform;
  place_cursor(document, 10);
  CameraGesture gesture = zoom_step();
  // Orbit and zoom in one gesture show that the transform and the size take different routes.
  gesture.orbit_delta = {0.2f, 0};
  EXPECT_TRUE(outcome_is(apply_gesture_transform(document, kCamera, gesture), true));
  const SceneObject& camera = object_of(document, kCamera);
  EXPECT_EQ(camera.transform, start);
  EXPECT_TRUE(document.transform_overrides.contains(kCamera));
  EXPECT_FLOAT_EQ(camera.components->camera->orthographic_size, 4.5f * 0.8f);
  EXPECT_TRUE(camera.components->property_keys.empty());
  ASSERT_EQ(document.undo_stack.size(), 1u);
}

TEST(CameraGesture, KeyedCameraChangesThroughAKeyAtTheCursorFrame) {
  Document document = camera_document(SceneCameraProjection::orthographic);
  ScenePropertyKey key;
  key.clip_id = kClip;
  // The existing key sits at frame 0 and the cursor at 12, so the change has to add a second key
  // and not overwrite the first.
  key.frame = 0;
  key.camera = document.model.objects[0].components->camera;
  document.model.objects[0].components->property_keys.push_back(key);
  place_cursor(document, 12);

  EXPECT_TRUE(outcome_is(apply_gesture_transform(document, kCamera, zoom_step()), true));
  const SceneComponents& components = *object_of(document, kCamera).components;
  EXPECT_FLOAT_EQ(components.camera->orthographic_size, 4.5f);  // static value kept
  ASSERT_EQ(components.property_keys.size(), 2u);
  EXPECT_EQ(components.property_keys[1].frame, 12);
  EXPECT_FLOAT_EQ(components.property_keys[1].camera->orthographic_size, 4.5f * 0.8f);

  // Moving only the transform writes no key.
  const Document before_orbit = document;
  ASSERT_TRUE(apply_gesture_transform(document, kCamera, orbit_step()));
  EXPECT_EQ(object_of(document, kCamera).components, before_orbit.model.objects[0].components);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
