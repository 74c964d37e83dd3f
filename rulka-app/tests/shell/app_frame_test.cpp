// The handler and the frame with a real window and GL context, made by SDL's
// offscreen driver (EGL through Mesa), so no display is needed.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_handler.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/platform/close_requests.hpp"
#include "rulka/platform/wake.hpp"
#include "rulka/render/environment/environment.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "support/started_app.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

using std::chrono::milliseconds;

class AppFrame : public testing::StartedApp {
 protected:
  void SetUp() override {
    StartedApp::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(handler.exit_status, 0);
    ASSERT_EQ(loop->take_redraw_requests(), std::vector<platform::WindowId>{window_id()});
  }

  // The frame waits while the GPU works on the previous one; these tests
  // are about pacing, so the GPU is made idle first.
  static void finish_gpu() { glFinish(); }

  platform::WindowId window_id() const { return handler.app->window->id(); }
  platform::WindowEvent event(platform::WindowEventKind kind, platform::WindowId window) const {
    platform::WindowEvent e;
    e.kind = kind;
    e.window = window;
    return e;
  }
};

// The renderer reads the document when it is made; the first frame does
// not read it again (on a big project that took as long again).
TEST_F(AppFrame, TheFirstFrameDoesNotReadTheSceneAgain) {
  const App& app = *handler.app;
  EXPECT_FALSE(scene_sync_needed(app.scene_sync, app.ui->document().revision, nullptr, false));
  EXPECT_FALSE(app.renderer->display.empty()) << "the box is in the scene already";
}

TEST_F(AppFrame, ASecondResumeCreatesNothing) {
  const App* first = handler.app.get();
  handler.resumed(*loop);
  EXPECT_EQ(handler.app.get(), first);
  EXPECT_FALSE(loop->redraw_pending(window_id()));
}

TEST_F(AppFrame, FramesAreAtLeastTheFrameIntervalApart) {
  App& app = *handler.app;
  app.frames_to_settle = 0;
  // An area that appears asks for one more frame to show itself measured.
  const auto start = LoopClock::now();
  ASSERT_TRUE(redraw_frame(app, *loop, start).has_value());
  finish_gpu();
  const auto t0 = start + kFrameInterval;
  ASSERT_TRUE(redraw_frame(app, *loop, t0).has_value());
  EXPECT_EQ(app.last_frame_start, t0);
  EXPECT_FALSE(app.redraw_deadline.has_value());

  // Too early: nothing is drawn, the frame is put off to its slot.
  finish_gpu();
  ASSERT_TRUE(redraw_frame(app, *loop, t0 + milliseconds(5)).has_value());
  EXPECT_EQ(app.last_frame_start, t0);
  EXPECT_EQ(app.redraw_deadline, t0 + kFrameInterval);

  finish_gpu();
  ASSERT_TRUE(redraw_frame(app, *loop, t0 + kFrameInterval).has_value());
  EXPECT_EQ(app.last_frame_start, t0 + kFrameInterval);
}

TEST_F(AppFrame, InputKeepsFramesComingUntilTheGuiSettles) {
  App& app = *handler.app;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = window_id();
  platform::WindowEvent input = event(platform::WindowEventKind::other, window_id());
  input.native = &motion;
  handler.window_event(*loop, input);
  EXPECT_TRUE(loop->redraw_pending(window_id()));

  auto now = LoopClock::now();
  for (int frame = 0; frame < kFramesAfterInput; ++frame) {
    app.redraw_deadline.reset();
    finish_gpu();
    ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
    ASSERT_TRUE(app.redraw_deadline.has_value()) << "frame " << frame;
    EXPECT_EQ(*app.redraw_deadline, now + kFrameInterval);
    now += kFrameInterval;
  }
  app.redraw_deadline.reset();
  finish_gpu();
  ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
  EXPECT_FALSE(app.redraw_deadline.has_value()) << "idle: the loop sleeps until the next event";
}

// A click that arrives behind a pointer move is handed over a burst per
// frame; what it changes shows only if frames follow the last burst.
TEST_F(AppFrame, FramesFollowTheLastQueuedBurst) {
  App& app = *handler.app;
  app.frames_to_settle = 0;
  using platform::GuiEventKind;
  app.pending_gui_events = {
      {.kind = GuiEventKind::pointer_moved, .x = 500, .y = 400},
      {.kind = GuiEventKind::pointer_button, .x = 500, .y = 400, .button = 0, .pressed = true},
      {.kind = GuiEventKind::pointer_button, .x = 500, .y = 400, .button = 0, .pressed = false},
  };
  auto now = LoopClock::now();
  int handing_over = 0;
  while (!app.pending_gui_events.empty()) {
    ASSERT_LT(handing_over, 3);
    finish_gpu();
    ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
    ASSERT_TRUE(app.redraw_deadline.has_value()) << "frame " << handing_over;
    now += kFrameInterval;
    ++handing_over;
  }
  int after = 0;
  for (; after <= kFramesAfterInput; ++after) {
    finish_gpu();
    ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
    if (!app.redraw_deadline) break;
    now += kFrameInterval;
  }
  EXPECT_EQ(after + 1, kFramesAfterInput) << "frames after the one that handed over the release";
}

// Ctrl+Z twice while a frame is drawn: both presses wait in the queue, and
// each undoes a step.
TEST_F(AppFrame, KeysQueuedTogetherAreEachTaken) {
  App& app = *handler.app;
  Document& editor = writable_document(*app.ui);
  const Uuid box = editor.model.objects.at(0).id;
  const std::string name = editor.model.objects[0].name;
  for (const char* renamed : {"One", "Two"}) {
    ASSERT_TRUE(commit_standalone_edit(editor, edit::RenameObject{renamed, box}).has_value());
  }
  using platform::GuiEventKind;
  const auto z = [](bool pressed) {
    return platform::GuiEvent{.kind = GuiEventKind::key,
                              .button = SDL_SCANCODE_Z,
                              .key = SDLK_z,
                              .pressed = pressed,
                              .modifiers = platform::kModCtrl};
  };
  app.pending_gui_events = {z(true), z(false), z(true), z(false)};
  auto now = LoopClock::now();
  for (int frame = 0; frame < 8 && !app.pending_gui_events.empty(); ++frame) {
    finish_gpu();
    ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
    now += kFrameInterval;
  }
  EXPECT_TRUE(app.pending_gui_events.empty());
  EXPECT_TRUE(editor.undo_stack.empty());
  EXPECT_EQ(editor.model.objects[0].name, name);
}

// The events a US keyboard sends for typing `c`: Shift around it when the
// character needs it, the key, its text, its release.
void append_typed(std::vector<platform::GuiEvent>& events, char c) {
  using platform::GuiEventKind;
  constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";
  int scancode = 0;
  int keycode = 0;
  bool shift = false;
  if (c >= 'a' && c <= 'z') {
    scancode = SDL_SCANCODE_A + (c - 'a');
    keycode = c;
  } else if (c >= 'A' && c <= 'Z') {
    scancode = SDL_SCANCODE_A + (c - 'A');
    keycode = c - 'A' + 'a';
    shift = true;
  } else if (const std::size_t digit = kShiftedDigits.find(c); digit != std::string_view::npos) {
    scancode = digit == 0 ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + static_cast<int>(digit) - 1;
    keycode = static_cast<int>('0' + digit);
    shift = true;
  } else {
    ADD_FAILURE() << "no key types " << c;
    return;
  }
  const std::uint16_t mods = shift ? platform::kModShift : 0;
  const auto key = [&](int code, int sym, bool pressed) {
    return platform::GuiEvent{
        .kind = GuiEventKind::key, .button = code, .key = sym, .pressed = pressed, .modifiers = mods};
  };
  if (shift) events.push_back(key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true));
  events.push_back(key(scancode, keycode, true));
  events.push_back({.kind = GuiEventKind::text, .text = std::string(1, c)});
  events.push_back(key(scancode, keycode, false));
  if (shift) {
    events.push_back(key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false));
    events.back().modifiers = 0;
  }
}

// Fifty characters typed into the outliner's rename while the pointer rests
// on the viewport arrive together, as on a busy machine: every one reaches
// the field in order, none becomes a shortcut (E, F, X, V, K... are), and
// the field takes them in a few frames, not a frame or two per key. Enter
// then commits the name.
TEST_F(AppFrame, ABurstOfTypingReachesTheRenameFieldInOrder) {
  App& app = *handler.app;
  ui::UiState& ui = *app.ui;
  Document& editor = writable_document(ui);
  set_selection_mode(editor, SelectionMode::scene);
  ui.view.outliner_rename = ui::OutlinerRename{editor.model.objects.at(0).id, editor.model.objects[0].name};
  ui.view.outliner_rename_focus = true;
  app.pending_gui_events = {{.kind = platform::GuiEventKind::pointer_moved, .x = 500, .y = 400}};
  auto now = LoopClock::now();
  const auto draw = [&] {
    finish_gpu();
    ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
    now += kFrameInterval;
  };
  for (int frame = 0; frame < 6; ++frame) draw();
  ASSERT_TRUE(app.gui_integration->wants_text_input()) << "the rename field holds the keyboard";
  ASSERT_TRUE(ui.view.viewport_keyboard) << "over the viewport, single keys are shortcuts";

  const std::string typed = "abcdefghijklmnopqrstuvwxyz%ABCDEFGHIJ#KLMNOPQRSTUV";
  ASSERT_EQ(typed.size(), 50u);
  std::vector<platform::GuiEvent> burst;
  for (const char c : typed) append_typed(burst, c);
  const std::size_t objects = editor.model.objects.size();
  const bool studio = editor.model.render_settings.is_studio_renderer_enabled;
  app.pending_gui_events.insert(app.pending_gui_events.end(), burst.begin(), burst.end());
  int frames = 0;
  while (!app.pending_gui_events.empty() && frames < 200) {
    draw();
    ++frames;
  }
  EXPECT_LE(frames, 12) << "typing waits for no frame per key";
  ASSERT_TRUE(ui.view.outliner_rename.has_value());
  EXPECT_EQ(ui.view.outliner_rename->text, typed);
  app.pending_gui_events = {
      {.kind = platform::GuiEventKind::key, .button = SDL_SCANCODE_RETURN, .key = SDLK_RETURN, .pressed = true},
      {.kind = platform::GuiEventKind::key, .button = SDL_SCANCODE_RETURN, .key = SDLK_RETURN, .pressed = false}};
  for (int frame = 0; frame < 4; ++frame) draw();
  EXPECT_FALSE(ui.view.outliner_rename.has_value());
  EXPECT_EQ(editor.model.objects.at(0).name, typed);
  EXPECT_EQ(editor.model.objects.size(), objects);
  EXPECT_EQ(editor.undo_stack.size(), 1u) << "the rename, and nothing else";
  EXPECT_EQ(editor.selection.mode, SelectionMode::scene);
  EXPECT_EQ(editor.model.render_settings.is_studio_renderer_enabled, studio);
  EXPECT_EQ(editor.active_tool, CommandId::move);
}

TEST_F(AppFrame, AnOccludedWindowDrawsNothingAndUncoveringAsksForAFrame) {
  App& app = *handler.app;
  platform::WindowEvent hidden = event(platform::WindowEventKind::occluded, window_id());
  hidden.occluded = true;
  handler.window_event(*loop, hidden);
  ASSERT_TRUE(app.occluded);
  EXPECT_FALSE(loop->redraw_pending(window_id()));
  ASSERT_TRUE(redraw_frame(app, *loop, LoopClock::now()).has_value());
  EXPECT_FALSE(app.last_frame_start.has_value());

  platform::WindowEvent shown = event(platform::WindowEventKind::occluded, window_id());
  handler.window_event(*loop, shown);
  EXPECT_FALSE(app.occluded);
  EXPECT_TRUE(loop->redraw_pending(window_id()));
}

TEST_F(AppFrame, EventsOfAnotherWindowAreIgnored) {
  handler.window_event(*loop, event(platform::WindowEventKind::close_requested, window_id() + 1));
  EXPECT_FALSE(loop->exiting());
  platform::WindowEvent resize = event(platform::WindowEventKind::resized, window_id() + 1);
  resize.size = {800, 600};
  handler.window_event(*loop, resize);
  EXPECT_FALSE(handler.app->pending_resize.has_value());

  resize.window = window_id();
  handler.window_event(*loop, resize);
  EXPECT_EQ(handler.app->pending_resize, (platform::PixelSize{800, 600}));
  handler.window_event(*loop, event(platform::WindowEventKind::close_requested, window_id()));
  EXPECT_TRUE(loop->exiting()) << "nothing unsaved: closing ends the program";
  EXPECT_EQ(handler.exit_status, 0);
}

TEST_F(AppFrame, ClosingWithUnsavedChangesAsksInsteadOfExiting) {
  App& app = *handler.app;
  EXPECT_EQ(app.shown_title, "");
  ASSERT_TRUE(redraw_frame(app, *loop, LoopClock::now()).has_value());
  EXPECT_EQ(app.shown_title, "Untitled — Asteva: Rulka");
  writable_document(*app.ui).model.title = "Changed";
  ++writable_document(*app.ui).revision;
  app.frames_to_settle = 0;
  handler.window_event(*loop, event(platform::WindowEventKind::close_requested, window_id()));
  EXPECT_FALSE(loop->exiting());
  EXPECT_TRUE(app.open_document.close_confirmation_open);
  // No input follows a close request: the frames it asks for alone must
  // bring the question on screen.
  auto now = LoopClock::now() + kFrameInterval;
  for (int frame = 0; frame < 10; ++frame) {
    finish_gpu();
    ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
    if (!app.redraw_deadline) break;
    now = std::max(*app.redraw_deadline, now + kFrameInterval);
  }
  ImGui::SetCurrentContext(app.gui.context);
  const ImGuiWindow* box = ImGui::FindWindowByName("desktop-close-confirmation");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->Active);
  EXPECT_FALSE(box->Hidden);
}

// A termination signal reaches the close path while the loop sleeps, also
// when it lands on another thread than the one waiting for events: with
// nothing unsaved the program ends, with unsaved changes it asks.
TEST_F(AppFrame, ATerminationSignalOnAnyThreadReachesTheClosePath) {
  for (const bool unsaved : {false, true}) {
    SCOPED_TRACE(unsaved ? "unsaved changes" : "nothing unsaved");
    App& app = *handler.app;
    if (unsaved) {
      writable_document(*app.ui).model.title = "Changed";
      ++writable_document(*app.ui).revision;
    }
    // This thread, which waits for events, does not take the signal.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &terminate, &before), 0);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    // Should nothing come, the loop is woken after a while to fail the test.
    std::mutex guard_mutex;
    std::condition_variable guard_wake;
    bool done = false;
    std::atomic<bool> timed_out{false};
    std::thread guard([&] {
      std::unique_lock lock(guard_mutex);
      if (!guard_wake.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
        timed_out = true;
        platform::request_redraw_from_any_thread(0);
      }
    });
    bool asked = false;
    const platform::EventLoopHandler callbacks{
        .resumed = [&](platform::EventLoop& l) { handler.resumed(l); },
        .window_event =
            [&](platform::EventLoop& l, const platform::WindowEvent& e) {
              handler.window_event(l, e);
              if (e.kind == platform::WindowEventKind::close_requested && app.open_document.close_confirmation_open) {
                asked = true;
                l.exit();
              }
              if (timed_out) l.exit();
            },
        .about_to_wait =
            [&](platform::EventLoop& l) {
              if (timed_out) l.exit();
              handler.about_to_wait(l, LoopClock::now());
            },
    };
    ASSERT_TRUE(loop->run(callbacks).has_value());
    {
      std::lock_guard lock(guard_mutex);
      done = true;
    }
    guard_wake.notify_one();
    guard.join();
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
    EXPECT_FALSE(timed_out) << "the signal never reached the loop";
    EXPECT_EQ(asked, unsaved);
    EXPECT_FALSE(platform::close_request_pending());
    if (!unsaved) {
      EXPECT_EQ(handler.exit_status, 0);
      // Ready for the next case: the loop's exit is kept in the loop.
      TearDown();
      SetUp();
    }
  }
}

TEST_F(AppFrame, ZoomingTheViewMarksTheProjectEditedWithoutAnEdit) {
  App& app = *handler.app;
  app.frames_to_settle = 0;
  // The pointer rests over the viewport: wheel input zooms only there.
  app.pending_gui_events.push_back(
      platform::GuiEvent{.kind = platform::GuiEventKind::pointer_moved, .x = 500, .y = 400});
  auto now = LoopClock::now();
  ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
  EXPECT_EQ(app.shown_title, "Untitled — Asteva: Rulka");
  const std::uint64_t revision = writable_document(*app.ui).revision;

  platform::WindowEvent wheel = event(platform::WindowEventKind::mouse_wheel, window_id());
  wheel.wheel_y = 1.0f;
  handler.window_event(*loop, wheel);
  now += kFrameInterval;
  finish_gpu();
  ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
  EXPECT_EQ(app.zoom_accumulator, 0.0f) << "the frame takes the wheel input";
  EXPECT_NE(app.open_document.editor_state.camera, app.open_document.saved_editor_state.camera);
  EXPECT_EQ(app.ui->document().revision, revision);
  EXPECT_EQ(app.shown_title, "Untitled — Edited — Asteva: Rulka");

  // Away from the viewport the wheel is dropped.
  const CameraState zoomed = app.open_document.editor_state.camera;
  app.pending_gui_events.push_back(platform::GuiEvent{.kind = platform::GuiEventKind::pointer_left});
  handler.window_event(*loop, wheel);
  now += kFrameInterval;
  finish_gpu();
  ASSERT_TRUE(redraw_frame(app, *loop, now).has_value());
  EXPECT_EQ(app.open_document.editor_state.camera, zoomed);
}

TEST_F(AppFrame, WheelAndPinchAccumulateZoom) {
  App& app = *handler.app;
  platform::WindowEvent wheel = event(platform::WindowEventKind::mouse_wheel, window_id());
  wheel.wheel_y = 1.0f;
  handler.window_event(*loop, wheel);
  EXPECT_EQ(app.zoom_accumulator, 120.0f);
  platform::WindowEvent pinch = event(platform::WindowEventKind::pinch, window_id());
  pinch.pinch_delta = std::numeric_limits<double>::quiet_NaN();
  loop->take_redraw_requests();
  handler.window_event(*loop, pinch);
  EXPECT_EQ(app.zoom_accumulator, 120.0f) << "a NaN pinch changes nothing";
  EXPECT_TRUE(loop->redraw_pending(window_id())) << "but still asks for a frame";
  pinch.pinch_delta = 0.0015;
  handler.window_event(*loop, pinch);
  EXPECT_FLOAT_EQ(app.zoom_accumulator, 121.0f);
}

TEST_F(AppFrame, AReachedDeadlineBecomesOneRedrawRequest) {
  App& app = *handler.app;
  const auto now = LoopClock::now();
  app.redraw_deadline = now + milliseconds(10);
  handler.about_to_wait(*loop, now);
  EXPECT_EQ(loop->wait_deadline(), now + milliseconds(10));

  handler.about_to_wait(*loop, now + milliseconds(10));
  EXPECT_FALSE(loop->wait_deadline().has_value());
  EXPECT_FALSE(app.redraw_deadline.has_value());
  EXPECT_TRUE(loop->redraw_pending(window_id()));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app

namespace rulka::app {
namespace RULKA_UNITY_ID {

// A new document keeps the stored preferences and sees the user's
// environments as they are now.
TEST_F(AppFrame, ANewDocumentGetsThePreferencesAndTheEnvironmentList) {
  namespace fs = std::filesystem;
  const fs::path config = fs::temp_directory_path() / ("rulka-app-environments-" + std::to_string(::getpid()));
  fs::remove_all(config);
  std::optional<std::string> saved;
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved = old;
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::optional<fs::path> folder = render::environments_folder();
  ASSERT_TRUE(folder.has_value());
  fs::create_directories(*folder);
  std::FILE* file = std::fopen((*folder / "Studio.hdr").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);

  App& app = *handler.app;
  app.preferences.values.show_pivots = true;
  app.preferences.values.action_layout = ActionLayout::icons;
  ProjectModel project = new_untitled_document();
  OpenDocument record = new_open_document(project);
  apply_loaded_document(app, std::move(record), std::move(project));
  EXPECT_EQ(app.ui->session.environments, std::vector<std::string>{"user:Studio.hdr"});
  EXPECT_TRUE(app.ui->view.preferences.show_pivots);
  EXPECT_EQ(app.ui->view.preferences.action_layout, ui::ActionLayout::icons);
  EXPECT_EQ(preference_values(*app.ui), app.preferences.values);

  if (saved) {
    setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  fs::remove_all(config);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
