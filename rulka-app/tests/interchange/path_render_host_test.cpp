// The application's side of the path-traced render: a job that cannot get
// its GL context fails into the window's error state; a real one finishes,
// hands its image over and saves it as PNG.
#include "path_render_host.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "documents.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/platform/headless_gl.hpp"
#include "rulka/ui/dialogs/path_render.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

class PathRenderHostTest : public platform::HeadlessGlTest {
 protected:
  void SetUp() override {
    setenv("LP_NUM_THREADS", "0", 1);
    platform::HeadlessGlTest::SetUp();
    gui = ImGui::CreateContext();
    folder = fs::temp_directory_path() / ("rulka-path-render-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    host = PathRenderHost{};
    ui.reset();
    ImGui::DestroyContext(gui);
    fs::remove_all(folder);
    platform::HeadlessGlTest::TearDown();
  }
  void make_ui(std::uint32_t size) {
    ProjectModel model = new_untitled_document();
    model.render_settings.path_trace_width = size;
    model.render_settings.path_trace_height = size;
    model.render_settings.path_trace_samples = 2;
    ui = std::make_unique<ui::UiState>(ui::UiState::create(std::move(model)));
    ui->path_render.path_render_total = 1;  // as the Render Image click leaves it
  }
  void wait_until_finished() {
    for (int i = 0; i < 6000 && poll_path_render(host, *ui, *gui); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  ImGuiContext* gui = nullptr;
  fs::path folder;
  platform::ScriptedDialogs script;
  PathRenderHost host;
  std::unique_ptr<ui::UiState> ui;
  render::ViewportCamera camera;
};

TEST_F(PathRenderHostTest, AJobWithoutAContextEndsInTheErrorState) {
  make_ui(64);
  carry_out_path_render_request(
      host, *ui, ui::PathRenderAction::start, camera, [] { return std::shared_ptr<void>(); }, script.dialogs());
  wait_until_finished();
  EXPECT_TRUE(ui->path_render.path_render_finished);
  EXPECT_TRUE(ui->path_render.path_render_no_image);
  EXPECT_EQ(ui::path_render_status(ui->path_render), ui::PathRenderStatus::error);
  // Nothing to save: no dialog opens.
  carry_out_path_render_request(host, *ui, ui::PathRenderAction::save, camera, nullptr, script.dialogs());
  EXPECT_TRUE(script.requests.empty());
}

TEST_F(PathRenderHostTest, AFinishedRenderIsShownAndSavedAsPng) {
  make_ui(64);
  carry_out_path_render_request(host, *ui, ui::PathRenderAction::start, camera, make_path_render_context,
                                script.dialogs());
  wait_until_finished();
  ASSERT_TRUE(ui->path_render.path_render_finished);
  ASSERT_FALSE(ui->path_render.path_render_no_image) << "the worker's EGL context could not be made";
  ASSERT_TRUE(ui->path_render.path_render_image.has_value());
  EXPECT_EQ(ui->path_render.path_render_image->image.width, 64u);
  EXPECT_EQ(ui::path_render_status(ui->path_render), ui::PathRenderStatus::ready);

  script.file_answers.push_back(std::optional<fs::path>(folder / "render.png"));
  carry_out_path_render_request(host, *ui, ui::PathRenderAction::save, camera, nullptr, script.dialogs());
  const auto& request = std::get<platform::SaveFileRequest>(script.requests.front());
  EXPECT_EQ(request.file_name, "AstevaRulkaRender.png");
  auto bytes = read_file(folder / "render.png");
  ASSERT_TRUE(bytes.has_value());
  ASSERT_GE(bytes->size(), 8u);
  EXPECT_EQ(bytes->substr(1, 3), "PNG");
}

// Cancelled before its worker had a context, the render ends at 0 of 0:
// the window says it stopped, not that it is ready.
TEST_F(PathRenderHostTest, ARenderCancelledBeforeItsSceneIsBuiltSaysStopped) {
  make_ui(64);
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  carry_out_path_render_request(
      host, *ui, ui::PathRenderAction::start, camera,
      [released] {
        released.wait();
        return make_path_render_context();
      },
      script.dialogs());
  carry_out_path_render_request(host, *ui, ui::PathRenderAction::cancel, camera, nullptr, script.dialogs());
  go.set_value();
  wait_until_finished();
  ASSERT_TRUE(ui->path_render.path_render_finished);
  EXPECT_TRUE(ui->path_render.path_render_cancelled);
  EXPECT_EQ(ui->path_render.path_render_progress, 0u);
  EXPECT_EQ(ui::path_render_status(ui->path_render), ui::PathRenderStatus::stopped);
}

// A second Render Image while the first still runs cancels the first and
// waits for it before the new one starts: two renders never share the GPU,
// and the window shows only the new one.
TEST_F(PathRenderHostTest, ANewRenderCancelsTheRunningOne) {
  make_ui(64);
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  carry_out_path_render_request(
      host, *ui, ui::PathRenderAction::start, camera,
      [released] {
        released.wait();
        return make_path_render_context();
      },
      script.dialogs());
  ASSERT_TRUE(host.job.has_value());
  const std::shared_ptr<render::PathRenderRecord> first = host.job->record;
  const std::shared_ptr<std::atomic<bool>> first_cancel = host.job->cancel;
  // The first worker waits for its context until the host has told it to
  // stop; should the host never tell it, it is let go after a while so the
  // test fails instead of hanging.
  std::thread release([first_cancel, &go] {
    for (int i = 0; i < 2000 && !first_cancel->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    go.set_value();
  });
  carry_out_path_render_request(host, *ui, ui::PathRenderAction::start, camera, make_path_render_context,
                                script.dialogs());
  release.join();
  EXPECT_TRUE(first_cancel->load()) << "the running render was told to stop";
  {
    const std::lock_guard lock(first->mutex);
    EXPECT_TRUE(first->finished) << "and had ended before the next began";
    EXPECT_TRUE(first->cancelled);
  }
  ASSERT_TRUE(host.job.has_value());
  EXPECT_NE(host.job->record, first);
  wait_until_finished();
  ASSERT_TRUE(ui->path_render.path_render_finished);
  EXPECT_FALSE(ui->path_render.path_render_cancelled);
  ASSERT_FALSE(ui->path_render.path_render_no_image) << "the worker's EGL context could not be made";
  EXPECT_EQ(ui::path_render_status(ui->path_render), ui::PathRenderStatus::ready);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
