// Out of memory while a frame is drawn: each stage of the frame made to fail
// as memory would (std::bad_alloc at its start) drops that frame, keeps the
// document and its history, says so in the status line, and the next frame
// draws less: the cage of a subdivided object instead of its preview, then
// without the largest objects.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app_handler.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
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

// When the cages do not fit either, each failure leaves out the largest
// objects still drawn (at least half of their faces) and draws the rest;
// once none is left the viewport draws no object and the scene is not read
// again until the document changes.
TEST_F(AppOutOfMemory, CagesThatFailTooLeaveOutTheLargestObjectsFirst) {
  App& app = *handler.app;
  Document& document = writable_document(*app.ui);
  const Uuid box = document.model.objects.at(0).id;
  ASSERT_TRUE(commit_standalone_edit(document, edit::SetSubdivisionLevels{{{box, 1}}}).has_value());
  // A torus of more faces than the rest together, and a cylinder of more
  // than the box, set apart at odd angles.
  SceneObject torus = document.model.objects.at(0);
  torus.id = new_uuid();
  torus.name = "Torus";
  torus.mesh = build_torus_mesh(24, 0.3f);
  torus.subdivision_level = 0;
  torus.transform.position = {5, 0.5f, -3};
  torus.transform.rotation = {0.3f, 1.1f, -0.4f};
  SceneObject cylinder = torus;
  cylinder.id = new_uuid();
  cylinder.name = "Cylinder";
  cylinder.mesh = build_cylinder_mesh(12);
  cylinder.transform.position = {-4, 1, 2};
  ASSERT_GT(torus.mesh.faces.size(), cylinder.mesh.faces.size() + document.model.objects.at(0).mesh.faces.size());
  ASSERT_GT(cylinder.mesh.faces.size(), document.model.objects.at(0).mesh.faces.size());
  document.model.objects.push_back(torus);
  document.model.objects.push_back(cylinder);
  ASSERT_TRUE(commit_standalone_edit(document, edit::RenameObject{"Box", box}).has_value());
  frame();
  const std::size_t preview = app.renderer->display.triangle_count();
  const auto left_out = [&](std::uint32_t count) {
    return tr_with_number(app.ui->localizer, "viewport-objects-left-out", "count", count);
  };
  app.scene_sync = {};
  render::fail_next_allocation_at(FrameStage::scene_sync);
  frame();
  EXPECT_EQ(app.ui->session.status_line, tr(app.ui->localizer, "viewport-not-enough-memory"));
  EXPECT_TRUE(app.renderer->objects_left_out.empty());

  struct Step {
    FrameStage stage;
    std::vector<Uuid> left_out;
    std::size_t drawn_meshes;
  };
  const Step steps[] = {{FrameStage::scene_sync, {torus.id}, 2},
                        {FrameStage::studio_upload, {torus.id, cylinder.id}, 1}};
  for (const Step& step : steps) {
    app.scene_sync = {};  // read again, as after a change
    render::fail_next_allocation_at(step.stage);
    frame();  // the cages of what is still drawn, which fail
    EXPECT_EQ(app.ui->session.status_line, left_out(static_cast<std::uint32_t>(step.left_out.size())));
    EXPECT_EQ(app.renderer->objects_left_out, IdSet(step.left_out.begin(), step.left_out.end()));
    frame();  // the rest, drawn
    EXPECT_EQ(app.renderer->display.meshes.size(), step.drawn_meshes);
    EXPECT_FALSE(app.renderer->display.empty()) << "the gizmo stands on drawn triangles";
  }
  app.scene_sync = {};
  render::fail_next_allocation_at(FrameStage::scene_sync);
  frame();  // the box's cage, which fails too
  EXPECT_EQ(app.ui->session.status_line, tr(app.ui->localizer, "viewport-out-of-memory"));
  frame();
  frame();
  EXPECT_TRUE(app.renderer->display.empty()) << "not read again at the same revision";
  ASSERT_TRUE(commit_standalone_edit(writable_document(*app.ui), edit::RenameObject{"Renamed", box}).has_value());
  frame();
  EXPECT_EQ(app.renderer->display.triangle_count(), preview);
  EXPECT_TRUE(app.renderer->objects_left_out.empty());
}

// GL storage the driver refuses (asked at a size no driver gives) is taken
// as memory running out: the frame recovers once, the flag the driver raised
// is not counted as a second failure, and the next frames draw the grid and
// the scene from buffers that hold what is written to them.
TEST_F(AppOutOfMemory, StorageTheDriverRefusesIsRecoveredFromOnce) {
  App& app = *handler.app;
  frame();
  const std::size_t triangles = app.renderer->display.triangle_count();
  ASSERT_GT(triangles, 0u);
  // A grid as at the start, whose next frame needs a larger buffer.
  app.renderer->grid = render::create_world_grid();
  render::fail_next_gpu_storage();
  frame();
  render::fail_next_gpu_storage(false);
  EXPECT_EQ(app.ui->session.status_line, tr(app.ui->localizer, "viewport-not-enough-memory"));
  frame();
  frame();
  EXPECT_EQ(app.ui->session.status_line, tr(app.ui->localizer, "viewport-not-enough-memory"));
  EXPECT_TRUE(app.renderer->objects_left_out.empty());
  EXPECT_EQ(app.renderer->display.triangle_count(), triangles);
  const render::GlVertexStream& grid = app.renderer->grid.vertex_buffer;
  ASSERT_GT(app.renderer->grid.vertex_count, 0u);
  GLint64 held = 0;
  glGetNamedBufferParameteri64v(grid.buffer.id(), GL_BUFFER_SIZE, &held);
  EXPECT_EQ(static_cast<std::uint64_t>(held), grid.size_bytes);
  EXPECT_GE(grid.size_bytes, std::uint64_t{app.renderer->grid.vertex_count} * 32);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
