// Opening a project shows it unedited, even where opening adjusts the view
// state (an animated project selects what its timeline plays).
#include <gtest/gtest.h>

#include <cstdlib>

#include "app_handler.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

TEST(OpeningAProject, AnAnimationTargetChosenOnOpeningIsNoEdit) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  auto loop = platform::EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  ProjectModel model = new_untitled_document();
  SceneObject moving = new_scene_object("Moving");
  model.objects.push_back(moving);
  TransformAnimationClip clip;
  ObjectTransformTrack track;
  track.target_object_id = moving.id;
  clip.tracks.push_back(track);
  model.animation.clips.push_back(clip);

  AppHandler handler;
  handler.startup_record = new_open_document(model);  // the box selected
  handler.startup_project = model;
  handler.resumed(**loop);
  ASSERT_NE(handler.app, nullptr) << "no offscreen window with an OpenGL 4.5 context";
  App& app = *handler.app;
  ASSERT_TRUE(redraw_frame(app, **loop, LoopClock::now()).has_value());
  EXPECT_EQ(app.ui->document().selection.active_object_id, moving.id);
  EXPECT_EQ(app.shown_title, "Untitled — Asteva: Rulka");
  EXPECT_TRUE(confirm_unsaved_changes(app.open_document, app.ui->document(), app.dialogs));

  // The same through the File menu's install.
  FileCommandHost host = file_command_host(app, [] {});
  host.install(new_open_document(model), model);
  ASSERT_TRUE(redraw_frame(app, **loop, LoopClock::now()).has_value());
  EXPECT_EQ(app.ui->document().selection.active_object_id, moving.id);
  EXPECT_EQ(app.shown_title, "Untitled — Asteva: Rulka");
  handler.app.reset();
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
