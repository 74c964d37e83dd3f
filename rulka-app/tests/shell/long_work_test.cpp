// The shell around work that takes longer than a frame: the title's hash is
// taken off the frame (and not at all when the history knows the model is
// the saved one), and a close request during a long edit cancels it, then
// asks the usual question. A real window and GL context through SDL's
// offscreen driver.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <unistd.h>
#include <atomic>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_handler.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/testing/failing_allocator.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/long_edit.hpp"
#include "support/started_app.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

using std::chrono::milliseconds;

class LongWork : public testing::StartedApp {
 protected:
  void SetUp() override {
    StartedApp::SetUp();
    if (HasFatalFailure()) return;
    app().frames_to_settle = 0;
    now = LoopClock::now();
    frame();
  }

  App& app() { return *handler.app; }
  void frame() {
    glFinish();
    now += kFrameInterval;
    ASSERT_TRUE(redraw_frame(app(), *loop, now).has_value());
  }
  // Frames until `done` holds, with time passing as on screen.
  template <class Done>
  bool frames_until(Done done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(milliseconds(2));
      frame();
    }
    return done();
  }
  void rename_box(const char* name) {
    const Uuid box = app().ui->document().model.objects.at(0).id;
    app().ui->session.requests.push(ui::request::RenameObject{box, name});
    ASSERT_EQ(ui::commit_requests(*app().ui).refused, 0u);
  }
  platform::WindowEvent close_request() {
    platform::WindowEvent e;
    e.kind = platform::WindowEventKind::close_requested;
    e.window = app().window->id();
    return e;
  }

  LoopClock::time_point now;
};

TEST_F(LongWork, TheTitleTakesItsHashOffTheFrame) {
  ASSERT_EQ(app().shown_title, "Untitled — Asteva: Rulka");
  rename_box("Renamed");
  const std::uint64_t revision = app().ui->document().revision;
  // The first frames keep the title's word while the model rests, then the
  // hash runs on its helper thread; no frame waits for it.
  frame();
  EXPECT_EQ(app().shown_title, "Untitled — Asteva: Rulka");
  EXPECT_FALSE(app().title_hash.holds(revision));
  now += kTitleHashRest;
  frame();
  EXPECT_TRUE(app().title_hash.holds(revision));
  EXPECT_TRUE(frames_until([&] { return app().shown_title == "Untitled — Edited — Asteva: Rulka"; }));
  EXPECT_EQ(app().open_document.hashed_value, format::project_hash(app().ui->document().model));

  // Undone to the opened model: the history says so, and nothing is hashed.
  app().ui->session.requests.push(ui::request::Undo{});
  ui::commit_requests(*app().ui);
  frame();
  EXPECT_EQ(app().shown_title, "Untitled — Asteva: Rulka");
  EXPECT_FALSE(app().title_hash.holds(app().ui->document().revision));
}

// A project opened from a file, installed as File → Open installs it: the
// open leaves its saved hash for later.
class OpenedFromFile : public LongWork {
 protected:
  void SetUp() override {
    LongWork::SetUp();
    if (HasFatalFailure()) return;
    path = std::filesystem::temp_directory_path() / ("rulka-hash-later-" + std::to_string(::getpid()) + ".astevarulka");
    const ProjectModel model = new_untitled_document();
    ASSERT_TRUE(format::save_package_file(path, model, std::nullopt, default_editor_state()).has_value());
    auto loaded = load_project(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->record.saved_hash_pending);
    loaded_hash = format::project_hash(loaded->model);
    loaded->record.recent_projects_file.reset();  // the user's recent list stays as it is
    FileCommandHost host = file_command_host(app(), [] {});
    host.install(std::move(loaded->record), std::move(loaded->model));
    box_name = app().ui->document().model.objects.at(0).name;
  }
  void TearDown() override {
    std::filesystem::remove(path);
    LongWork::TearDown();
  }
  std::string title() const { return path.stem().string() + " — Asteva: Rulka"; }

  std::filesystem::path path;
  std::uint64_t loaded_hash = 0;
  std::string box_name;
};

TEST_F(OpenedFromFile, TheSavedHashIsTakenOnceTheWindowIsUp) {
  frame();
  EXPECT_EQ(app().shown_title, title());
  EXPECT_TRUE(frames_until([&] {
    return !app().open_document.saved_hash_pending && !app().title_hash.holds(app().ui->document().revision);
  }));
  EXPECT_EQ(app().open_document.saved_hash, loaded_hash);
  EXPECT_EQ(app().shown_title, title());
}

TEST_F(OpenedFromFile, AnEditBeforeTheSavedHashIsInTakesItFirst) {
  // Renamed and renamed back: only the hash of the model as loaded can tell
  // that nothing changed.
  rename_box("Elsewhere");
  EXPECT_FALSE(app().open_document.saved_hash_pending);
  EXPECT_EQ(app().open_document.saved_hash, loaded_hash);
  frame();
  now += kTitleHashRest;
  EXPECT_TRUE(frames_until([&] { return app().shown_title == path.stem().string() + " — Edited — Asteva: Rulka"; }));
  rename_box(box_name.c_str());
  frame();
  now += kTitleHashRest;
  EXPECT_TRUE(frames_until([&] { return app().shown_title == title(); }));
  EXPECT_TRUE(confirm_unsaved_changes(app().open_document, app().ui->document(), app().dialogs));
}

// A long edit whose commit runs out of memory changed nothing: the title
// stays as the project was opened, at whichever allocation it failed.
TEST_F(OpenedFromFile, ALongEditRefusedForMemoryLeavesTheTitle) {
  frame();
  ASSERT_TRUE(frames_until([&] { return !app().open_document.saved_hash_pending; }));
  ASSERT_EQ(app().shown_title, title());
  ui::UiState& ui = *app().ui;
  ui.session.long_edit_work = 0;
  {
    Document& document = ui::writable_document(ui);
    document.selection.mode = SelectionMode::object;
    document.selection.object_ids = {document.model.objects.at(0).id};
    document.selection.active_object_id = document.model.objects.at(0).id;
  }
  // As saved with the box selected.
  frame();
  app().open_document.saved_editor_state = app().open_document.editor_state;
  app().open_document.title_revision.reset();
  frame();
  ASSERT_EQ(app().shown_title, title());
  int refused = 0;
  for (std::uint64_t n = 0; n < 4000 && refused < 40; n += 7) {
    const std::uint64_t revision = ui.document().revision;
    ui.session.requests.push(ui::request::RunCommand{CommandId::subdivide});
    ui::commit_requests(ui);
    ASSERT_TRUE(ui::long_edit_running(ui));
    {
      const rulka::testing::AllocationFailures failures(
          rulka::testing::AllocationRule{.succeed_first = n, .then_fail_all = false});
      ui::wait_for_long_edit(ui);
    }
    if (ui.document().revision != revision) {
      ui.session.requests.push(ui::request::Undo{});
      ui::commit_requests(ui);
      frame();
      continue;
    }
    ++refused;
    frame();
    now += kTitleHashRest;
    frame();
    EXPECT_TRUE(frames_until([&] { return !app().title_hash.holds(ui.document().revision); }));
    EXPECT_EQ(app().shown_title, title()) << n << ": " << ui.session.status_line.value_or("");
    if (HasFailure()) return;
  }
  EXPECT_GT(refused, 0);
}

TEST_F(LongWork, AChangeStopsTheHashThatReadsTheDocument) {
  rename_box("First");
  frame();  // the model begins to rest
  now += kTitleHashRest;
  frame();
  const std::uint64_t hashed = app().ui->document().revision;
  ASSERT_TRUE(app().title_hash.holds(hashed));
  // The commit step stops the helper before it changes the model.
  rename_box("Second");
  EXPECT_FALSE(app().title_hash.holds(hashed));
  frame();
  now += kTitleHashRest;
  EXPECT_TRUE(frames_until([&] { return app().open_document.hashed_revision == app().ui->document().revision; }));
  EXPECT_EQ(app().open_document.hashed_value, format::project_hash(app().ui->document().model));
}

TEST_F(LongWork, ClosingWaitsForThePendingHashAndAsks) {
  rename_box("Closing");
  frame();
  now += kTitleHashRest;
  frame();
  ASSERT_TRUE(app().title_hash.holds(app().ui->document().revision));
  handler.window_event(*loop, close_request());
  EXPECT_FALSE(loop->exiting());
  EXPECT_TRUE(app().open_document.close_confirmation_open);
  EXPECT_EQ(app().open_document.hashed_revision, app().ui->document().revision);
}

TEST_F(LongWork, ACloseDuringALongEditCancelsItThenAsks) {
  rename_box("Unsaved");
  const std::uint64_t revision = app().ui->document().revision;
  const std::size_t undo = undo_depth(app().ui->document());
  std::atomic<bool> committed = false;
  std::atomic<bool> saw_cancel = false;
  ui::start_long_edit(*app().ui, {"Held", [&]() -> ui::LongEditCommit {
                                    while (!current_work()->cancelled()) std::this_thread::sleep_for(milliseconds(1));
                                    saw_cancel = true;
                                    check_cancelled();
                                    return [&](ui::UiState&, Document&) { committed = true; };
                                  }});
  frame();
  ASSERT_TRUE(ui::long_edit_running(*app().ui));
  handler.window_event(*loop, close_request());
  EXPECT_FALSE(loop->exiting());
  // The question waits for the edit to stop, which the frames see.
  EXPECT_FALSE(app().open_document.close_confirmation_open);
  EXPECT_TRUE(frames_until([&] { return app().open_document.close_confirmation_open; }));
  EXPECT_TRUE(saw_cancel);
  EXPECT_FALSE(committed);
  EXPECT_FALSE(ui::long_edit_running(*app().ui));
  EXPECT_EQ(app().ui->document().revision, revision);
  EXPECT_EQ(undo_depth(app().ui->document()), undo);
  EXPECT_FALSE(loop->exiting());
  for (int i = 0; i < 3; ++i) frame();
  ImGui::SetCurrentContext(app().gui.context);
  const ImGuiWindow* box = ImGui::FindWindowByName("desktop-close-confirmation");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->Active);
}

TEST_F(LongWork, ACloseDuringALongEditWithNothingUnsavedEndsOnceItStops) {
  ui::start_long_edit(*app().ui, {"Held", []() -> ui::LongEditCommit {
                                    while (!current_work()->cancelled()) std::this_thread::sleep_for(milliseconds(1));
                                    check_cancelled();
                                    return {};
                                  }});
  handler.window_event(*loop, close_request());
  EXPECT_FALSE(loop->exiting());
  EXPECT_TRUE(frames_until([&] { return loop->exiting(); }));
  EXPECT_FALSE(app().open_document.close_confirmation_open);
}

TEST_F(LongWork, FramesKeepComingWhileALongEditRuns) {
  std::atomic<bool> release = false;
  ui::start_long_edit(*app().ui, {"Held", [&]() -> ui::LongEditCommit {
                                    while (!release) {
                                      check_cancelled();
                                      std::this_thread::sleep_for(milliseconds(1));
                                    }
                                    return [](ui::UiState&, Document&) {};
                                  }});
  // With no input at all, each frame asks for the next.
  for (int i = 0; i < 5; ++i) {
    app().redraw_deadline.reset();
    frame();
    ASSERT_TRUE(app().redraw_deadline.has_value()) << i;
    EXPECT_LE(*app().redraw_deadline - now, milliseconds(100));
  }
  release = true;
  EXPECT_TRUE(frames_until([&] { return !ui::long_edit_running(*app().ui); }));
}

// A long edit's result whose studio buffers take several frames' shares:
// the bar stays up and the old scene is drawn until the last is made, then
// the new scene is swapped in whole, by a frame that makes none.
TEST_F(LongWork, AResultsBuffersAreMadeOverFramesUnderItsBar) {
  app().scene_read.frame_bytes = 1;  // a slice a frame
  ui::UiState& ui = *app().ui;
  ASSERT_TRUE(ui.session.scene_follows);
  const std::uint64_t before = ui.document().revision;
  const std::size_t objects_before = app().renderer->studio.objects.size();
  ui::start_long_edit(ui,
                      {"Boxes", []() -> ui::LongEditCommit {
                         return [](ui::UiState&, Document& document) {
                           edit::CreateObjects boxes;
                           for (int i = 0; i < 3; ++i) {
                             SceneObject box = new_scene_object("Box");
                             box.mesh = document.model.objects.at(0).mesh;
                             box.transform.position = {1.5f * static_cast<float>(i + 1), 0.2f, -0.7f};
                             boxes.objects.push_back({std::move(box), document.model.objects.size()});
                           }
                           ASSERT_TRUE(commit_edit(document, DocumentEdit(std::move(boxes)), CoalescingKey::none()));
                         };
                       }});
  ASSERT_TRUE(frames_until([&] { return ui.document().revision != before; }));
  // The frames that find the reading done but its buffers not all made.
  int staging = 0;
  while (ui::long_edit_running(ui)) {
    if (app().scene_read.done()) {
      ++staging;
      EXPECT_EQ(app().renderer->studio.objects.size(), objects_before);
      EXPECT_NE(ui.session.shown_scene, ui.document().revision);
    }
    ASSERT_LT(staging, 50);
    std::this_thread::sleep_for(milliseconds(2));
    const bool all_made = app().scene_read.staged();
    frame();
    // The frame that swaps makes no buffers: the last came a frame before.
    if (!ui::long_edit_running(ui)) {
      EXPECT_TRUE(all_made);
    }
  }
  EXPECT_GE(staging, 2);
  EXPECT_EQ(ui.session.shown_scene, ui.document().revision);
  EXPECT_EQ(app().renderer->studio.objects.size(), objects_before + 3);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
