// Drawing never changes the document: whole frames with the timeline's pose
// preview, every info row and the orientation area up, on a hostile
// document (NaN keys and transforms, a format string for a name, a NaN
// ruler reading).
#include <gtest/gtest.h>

#include <limits>

#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

TEST(PoseRule, FramesWithThePosePreviewAndInfoRowsChangeNothing) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  UiState ui = UiState::create(new_document());
  ui.view.preferences.animated_buttons = false;
  SceneObject& box = writable_document(ui).model.objects[0];
  box.name = "%s%n ##";
  box.transform.rotation.x = kNaN;
  box.transform.scale.z = std::numeric_limits<float>::infinity();
  TransformAnimationClip clip = new_animation_clip("%s");
  (void)set_transform_key(clip, box.id, TransformChannel::position, 0, Vector3{kNaN, 0, 0}, KeyInterpolation::linear);
  (void)set_transform_key(clip, box.id, TransformChannel::position, 2147483647, Vector3{1, kNaN, 0},
                          KeyInterpolation::ease_in_out);
  writable_document(ui).model.animation.clips.push_back(std::move(clip));
  writable_document(ui).selection.object_ids = {box.id};
  writable_document(ui).selection.active_object_id = box.id;
  ui.timeline.timeline_open = true;
  ui.timeline.current_frame = 1000;
  ui.session.render_settings.is_studio_renderer_enabled = true;
  ui.session.render_settings.is_diffuse_path_preview_enabled = true;
  ui.view.path_preview_progress = PathPreviewProgress{7, 0, PathPreviewStatus::tracing};  // running, no plan yet
  ui.session.status_line = "%s%n";
  ui.session.ruler_readout_on = true;
  ui.session.ruler_readout = kNaN;
  const ProjectModel before = writable_document(ui).model;
  const std::uint64_t revision = writable_document(ui).revision;
  const std::size_t undo_depth = writable_document(ui).undo_stack.size();

  HeadlessGui gui;

  commit_after_each_frame(gui, ui);
  FrameOutput out;
  for (int frame = 0; frame < 4; ++frame) gui.frame([&] { out = show_frame(ui, FrameInputs{}); });
  ASSERT_TRUE(out.preview_scene.has_value());
  // A NaN pose hashes by its bits: a still frame keeps its copy.
  const PreviewSceneKey key = out.preview_scene->key;
  gui.frame([&] { out = show_frame(ui, FrameInputs{}); });
  ASSERT_TRUE(out.preview_scene.has_value());
  EXPECT_EQ(out.preview_scene->key, key);
  EXPECT_EQ(ui.document().revision, revision);
  EXPECT_EQ(ui.document().undo_stack.size(), undo_depth);
  EXPECT_EQ(ui.document().model.objects[0].name, before.objects[0].name);
  EXPECT_EQ(ui.document().model.animation.clips.size(), before.animation.clips.size());
  EXPECT_EQ(ui.document().model.animation.clips[0].name, "%s");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
