/*
 * Checks that update_pose_preview returns a copy of the model posed at the timeline's current
 * frame, while the document's own model stays as it was. walking_scene supplies a clip with known
 * values; a test then changes the timeline, selection or document and compares the returned
 * pointer and the cache's generation to tell reuse from a rebuild. The last test goes through
 * show_frame instead and reads the pose and its key from FrameOutput.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/animation/scene_property_keys.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/pose/pose_preview.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Objects A and B; A moves along x from 0 at frame 0 to 30 at frame 30 in
// the clip "Walk", which the open timeline is on.
UiState walking_scene() {
  ProjectModel model = new_document();
  // The starter objects go, so that A is at index 0 and B at index 1 throughout the tests.
  model.objects.clear();
  for (const char* name : {"A", "B"}) model.objects.push_back(new_scene_object(name));
  UiState ui = UiState::create(std::move(model));
  const Uuid a = writable_document(ui).model.objects[0].id;
  writable_document(ui).selection.object_ids = {a};
  writable_document(ui).selection.active_object_id = a;
  TransformAnimationClip clip = new_animation_clip("Walk");
  // Two linear keys with x equal to the frame number, so the expected x at a frame between them is
  // that number: frame 15 gives 15.
  for (const std::int32_t frame : {0, 30}) {
    (void)set_transform_key(clip, a, TransformChannel::position, frame, Vector3{float(frame), 0, 0},
                            KeyInterpolation::linear);
  }
  writable_document(ui).model.animation.clips.push_back(clip);
  ui.timeline.timeline_open = true;
  // Comes last because it works from the selection and the clips already in the document; with the
  // clip added later there would be nothing to target.
  sync_timeline_to_selection(ui.timeline, ui.document());
  return ui;
}

TEST(PosePreview, NoCopyWithoutAnOpenTimelineOnAClip) {
  UiState ui = walking_scene();
  // Either condition alone must stop the preview: first a closed timeline that still has its clip,
  // then an open one without a clip.
  ui.timeline.timeline_open = false;
  EXPECT_EQ(update_pose_preview(ui), nullptr);
  ui.timeline.timeline_open = true;
  ui.timeline.target_clip.reset();
  EXPECT_EQ(update_pose_preview(ui), nullptr);
  EXPECT_FALSE(timeline_preview_scene(ui).has_value());
}

TEST(PosePreview, ShowsThePoseAndLeavesTheDocumentAlone) {
  UiState ui = walking_scene();
  ui.timeline.current_frame = 15;
  // A full copy taken before the call, so the comparison below covers the whole model and not just
  // the animated object.
  const ProjectModel before = writable_document(ui).model;
  const std::uint64_t revision = writable_document(ui).revision;
  std::shared_ptr<const ProjectModel> posed = update_pose_preview(ui);
  ASSERT_NE(posed, nullptr);
  EXPECT_FLOAT_EQ(posed->objects[0].transform.position.x, 15.0f);
  // B has no keys in "Walk", so the posed copy must carry its transform over unchanged.
  EXPECT_EQ(posed->objects[1].transform, before.objects[1].transform);
  EXPECT_EQ(ui.document().model, before);
  EXPECT_EQ(ui.document().revision, revision);
}

// A still frame hands out the same copy; each change below builds a new one.
TEST(PosePreview, ReusedOnAStillFrameRebuiltOnEachChange) {
  struct Case {
    std::string name;
    std::function<void(UiState&)> change;
  };
  const std::vector<Case> cases{
      {"frame", [](UiState& ui) { ui.timeline.current_frame = 20; }},
      {"selection",
       [](UiState& ui) {
         // Selecting B as well leaves the model as it is, yet the cached copy must not be reused.
         writable_document(ui).selection.object_ids.insert(writable_document(ui).model.objects[1].id);
       }},
      {"edit",
       [](UiState& ui) {
         // The edit touches no transform, so the rebuild has to come from the document having
         // changed and not from a different pose.
         ASSERT_TRUE(
             commit_standalone_edit(writable_document(ui), DocumentEdit(edit::SetProjectUnit{ProjectUnit::inches})));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiState ui = walking_scene();
    ui.timeline.current_frame = 10;
    // Holding this pointer keeps the old copy alive, so the new one cannot land at the same
    // address and pass for a reuse.
    const std::shared_ptr<const ProjectModel> first = update_pose_preview(ui);
    const std::uint64_t generation = ui.tools.tool_preview_cache->generation;
    EXPECT_EQ(update_pose_preview(ui), first);  // still frame
    EXPECT_EQ(ui.tools.tool_preview_cache->generation, generation);
    c.change(ui);
    const std::shared_ptr<const ProjectModel> second = update_pose_preview(ui);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Exactly one more: the change causes a single rebuild.
    EXPECT_EQ(ui.tools.tool_preview_cache->generation, generation + 1);
    EXPECT_EQ(update_pose_preview(ui), second);
  }
}

// A camera whose lens is keyed only in a second clip: the target clip leaves
// it alone; preview-all plays the object's own clip at the same time.
TEST(PosePreview, CameraKeyedInAnotherClipAnimatesOnlyInPreviewAll) {
  UiState ui = walking_scene();
  SceneObject& camera = writable_document(ui).model.objects[1];
  camera.components = SceneComponents{};
  camera.components->camera = SceneCamera{};
  TransformAnimationClip zoom = new_animation_clip("Zoom");
  camera.components->camera->field_of_view = 0.5f;
  // The call takes no value of its own: the key records what the component holds at that moment,
  // so the field is set before each call, 0.5 for frame 0 and 1.5 for frame 30.
  set_scene_property_key(*camera.components, zoom.id, 0, KeyInterpolation::linear);
  camera.components->camera->field_of_view = 1.5f;
  set_scene_property_key(*camera.components, zoom.id, 30, KeyInterpolation::linear);
  camera.components->camera->field_of_view = 2.0f;  // the unanimated value
  // The ids are copied out here because zoom is moved from on the next line.
  const Uuid camera_id = camera.id, zoom_id = zoom.id;
  writable_document(ui).model.animation.clips.push_back(std::move(zoom));
  ui.timeline.object_clips[camera_id] = zoom_id;
  ui.timeline.current_frame = 15;  // half a second: frame 15 of "Zoom" too

  ui.timeline.preview_all = false;
  // The target clip is "Walk", which has no keys for the lens, so the unanimated 2.0 shows
  // through.
  EXPECT_FLOAT_EQ(update_pose_preview(ui)->objects[1].components->camera->field_of_view, 2.0f);
  ui.timeline.preview_all = true;
  // Halfway between the keys of "Zoom": 0.5 + (1.5 - 0.5) * 15 / 30 = 1.0.
  EXPECT_FLOAT_EQ(update_pose_preview(ui)->objects[1].components->camera->field_of_view, 1.0f);
  EXPECT_FLOAT_EQ(ui.document().model.objects[1].components->camera->field_of_view, 2.0f);
}

// The frame hands the shell the pose under a key that stays put on a still
// frame and changes with the frame.
TEST(PosePreview, TheFrameHandsTheShellThePosedScene) {
  HeadlessGui gui;
  UiState ui = walking_scene();
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  FrameOutput out;
  // Each call overwrites out, so whatever is to be compared across frames, such as the key, must
  // be copied first.
  const auto frame = [&] { gui.frame([&] { out = show_frame(ui, FrameInputs{}); }); };
  ui.timeline.current_frame = 30;
  frame();
  ASSERT_TRUE(out.preview_scene.has_value());
  ASSERT_NE(out.preview_scene->model, nullptr);
  EXPECT_FLOAT_EQ(out.preview_scene->model->objects[0].transform.position.x, 30.0f);
  const PreviewSceneKey key = out.preview_scene->key;
  frame();
  ASSERT_TRUE(out.preview_scene.has_value());
  EXPECT_EQ(out.preview_scene->key, key);
  // Back at the first key both must follow: a new key for the shell and x = 0 in the pose.
  ui.timeline.current_frame = 0;
  frame();
  ASSERT_TRUE(out.preview_scene.has_value());
  EXPECT_NE(out.preview_scene->key, key);
  EXPECT_FLOAT_EQ(out.preview_scene->model->objects[0].transform.position.x, 0.0f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
