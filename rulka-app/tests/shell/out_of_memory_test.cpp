// Out of memory while a frame is drawn: each stage of the frame made to fail
// as memory would (std::bad_alloc at its start) drops that frame, keeps the
// document and its history, says so in the status line, and the next frame
// draws less: the cage of a subdivided object instead of its preview.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app_handler.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/render/gl/frame_memory.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "support/started_app.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

using render::FrameStage;

class AppOutOfMemory : public testing::StartedApp {
 protected:
  void TearDown() override {
    render::fail_next_allocation_at(std::nullopt);
    StartedApp::TearDown();
  }

  void frame() {
    App& app = *handler.app;
    glFinish();
    now += kFrameInterval;
    app.last_frame_start.reset();
    ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
  }

  LoopClock::time_point now = LoopClock::now();
};

TEST_F(AppOutOfMemory, EachStageDropsItsFrameAndTheNextDrawsTheCage) {
  const FrameStage stages[] = {FrameStage::scene_sync, FrameStage::studio_upload, FrameStage::path_upload,
                               FrameStage::picking,    FrameStage::overlays,      FrameStage::interface};
  App& app = *handler.app;
  Document& document = writable_document(*app.ui);
  const Uuid box = document.model.objects.at(0).id;
  ASSERT_TRUE(commit_standalone_edit(document, edit::SetSubdivisionLevels{{{box, 1}}}).has_value());
  // The path preview takes part, and the pointer rests over the viewport,
  // so that each frame picks under it.
  document.model.render_settings.is_studio_renderer_enabled = true;
  document.model.render_settings.is_diffuse_path_preview_enabled = true;
  app.pending_gui_events.push_back(
      platform::GuiEvent{.kind = platform::GuiEventKind::pointer_moved, .x = 500, .y = 400});
  frame();
  const std::size_t preview = app.renderer->display.triangle_count();
  const std::size_t cage = app.renderer->cage.triangle_count();
  ASSERT_GT(preview, cage) << "the box shows its preview";
  ASSERT_TRUE(app.renderer->path_preview.has_value());
  const std::string message = tr(app.ui->localizer, "viewport-not-enough-memory");

  for (const FrameStage stage : stages) {
    SCOPED_TRACE(static_cast<int>(stage));
    // The frame reads the scene, as after a change.
    app.scene_sync = {};
    const ProjectModel model = document.model;
    const std::uint64_t revision = document.revision;
    const std::size_t undo = document.undo_stack.size();
    app.ui->session.status_line.reset();

    render::fail_next_allocation_at(stage);
    frame();
    render::fail_next_allocation_at(std::nullopt);
    EXPECT_EQ(app.ui->session.status_line, message);
    EXPECT_EQ(app.ui->document().model, model);
    EXPECT_EQ(app.ui->document().revision, revision);
    EXPECT_EQ(app.ui->document().undo_stack.size(), undo);

    // The next frame reads the scene again and draws the cage; the one after
    // a change draws the preview again.
    frame();
    EXPECT_EQ(app.renderer->display.triangle_count(), cage);
    EXPECT_FALSE(app.renderer->path_preview.has_value());
    Document& edited = writable_document(*app.ui);
    ASSERT_TRUE(
        commit_standalone_edit(edited, edit::RenameObject{"Box " + std::to_string(static_cast<int>(stage)), box})
            .has_value());
    frame();
    EXPECT_EQ(app.renderer->display.triangle_count(), preview);
    EXPECT_TRUE(app.renderer->path_preview.has_value());
  }
}

// When the cages do not fit either, the viewport stays empty until the
// document changes, instead of trying again every frame.
TEST_F(AppOutOfMemory, CagesThatFailTooLeaveTheViewportEmptyUntilAChange) {
  App& app = *handler.app;
  Document& document = writable_document(*app.ui);
  const Uuid box = document.model.objects.at(0).id;
  ASSERT_TRUE(commit_standalone_edit(document, edit::SetSubdivisionLevels{{{box, 1}}}).has_value());
  frame();
  const std::size_t preview = app.renderer->display.triangle_count();
  app.scene_sync = {};
  render::fail_next_allocation_at(FrameStage::scene_sync);
  frame();
  EXPECT_EQ(app.ui->session.status_line, tr(app.ui->localizer, "viewport-not-enough-memory"));
  render::fail_next_allocation_at(FrameStage::studio_upload);
  frame();  // the cages, which fail too
  EXPECT_EQ(app.ui->session.status_line, tr(app.ui->localizer, "viewport-out-of-memory"));
  frame();
  frame();
  EXPECT_TRUE(app.renderer->display.empty()) << "not read again at the same revision";
  ASSERT_TRUE(commit_standalone_edit(writable_document(*app.ui), edit::RenameObject{"Renamed", box}).has_value());
  frame();
  EXPECT_EQ(app.renderer->display.triangle_count(), preview);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
