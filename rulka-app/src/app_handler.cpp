#include "app_handler.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "error_output.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "window_icon.hpp"

namespace rulka::app {
namespace {

// Start-up and frame failures go to standard error only. They end the
// program with a failure status: the loop's end must not read as success.
void fail(AppHandler& handler, platform::EventLoop& loop, std::string_view prefix, std::string_view error) {
  print_error_line(prefix, error);
  handler.exit_status = 1;
  loop.exit();
}

}  // namespace

platform::WindowAttributes main_window_attributes() {
  return platform::WindowAttributes{
      .title = tr(*english_localizer(), "file-app-title"),
      .size = {1440, 900},
      .minimum_size = {900, 600},
      .resizable = true,
  };
}

void AppHandler::resumed(platform::EventLoop& loop) {
  if (app) return;  // a second resume after a suspension creates nothing
  auto window = platform::Window::create(loop, main_window_attributes());
  if (!window) {
    fail(*this, loop, "Could not create the Rulka window: ", window.error());
    return;
  }
  const std::vector<std::uint8_t> icon = window_icon_pixels();
  // Without its icon the window shows the desktop's own; nothing fails.
  (void)(*window)->set_icon(icon.data(), kWindowIconSize, kWindowIconSize);
  if (!startup_record) {
    std::fprintf(stderr, "startup document\n");
    std::abort();
  }
  OpenDocument record = std::move(*startup_record);
  startup_record.reset();
  ProjectModel project = std::exchange(startup_project, new_document());
  auto created = create_app(std::move(record), std::move(project), std::move(*window));
  if (!created) {
    fail(*this, loop, "Could not initialize the Rulka GPU: ", created.error());
    return;
  }
  loop.request_redraw((*created)->window->id());
  app = std::move(*created);
  if (startup_path) {
    // Every program the empty viewport draws with is made and has run.
    if (auto frame = redraw_frame(*app, loop, LoopClock::now()); !frame) {
      fail(*this, loop, "Rulka frame failed: ", frame.error());
      return;
    }
    const std::filesystem::path path = *std::exchange(startup_path, std::nullopt);
    auto loaded = load_project(path);
    if (!loaded) {
      // The sentence the error box shows. A program started from a file
      // manager has no terminal: the box says it, as Open does, over a new
      // project (an empty one when memory could not hold the file).
      const std::string reason = project_open_failure_text(*english_localizer(), path, loaded.error());
      if (is_memory_refusal(loaded.error())) {
        print_error_line("Project open failed: ", project_error_text(loaded.error()));
      } else {
        print_error_line("Error: ", reason);
        ProjectModel untitled = new_untitled_document();
        OpenDocument untitled_record = new_open_document(untitled);
        apply_loaded_document(*app, std::move(untitled_record), std::move(untitled));
        // The box comes over the window with its new project, not over the
        // empty one it started with.
        if (auto frame = redraw_frame(*app, loop, LoopClock::now()); !frame) {
          fail(*this, loop, "Rulka frame failed: ", frame.error());
          return;
        }
      }
      std::fflush(stderr);
      // There was no project to keep: the box says a new one was opened.
      startup_error = reason;
      await_startup_boxes(loop);
      return;
    }
    startup_warnings = std::move(loaded->warnings);
    apply_loaded_document(*app, std::move(loaded->record), std::move(loaded->model));
    if (startup_warnings.count != 0) await_startup_boxes(loop);
    loop.request_redraw(app->window->id());
  }
}

void AppHandler::await_startup_boxes(platform::EventLoop& loop) {
  // The frames that finish the layout come without waiting for input.
  startup_boxes_at_frame = app->frames_drawn + kFramesAfterInput;
  app->frames_to_settle = kFramesAfterInput;
  loop.request_redraw(app->window->id());
}

void AppHandler::show_startup_boxes() {
  startup_boxes_at_frame.reset();
  if (startup_error) {
    show_file_error(app->open_document, "file-open-error-at-start", app->dialogs, *std::exchange(startup_error, {}));
  }
  show_load_warnings(app->open_document, std::exchange(startup_warnings, {}), app->dialogs);
}

void accumulate_wheel(App& app, const platform::WindowEvent& event) {
  // SDL reports notches: line deltas, which always zoom.
  app.zoom_accumulator += event.wheel_y * 120.0f;
}

void accumulate_pinch(App& app, double pinch_delta) {
  if (std::isfinite(pinch_delta)) app.zoom_accumulator += static_cast<float>(pinch_delta) / 0.0015f;
}

void AppHandler::window_event(platform::EventLoop& loop, const platform::WindowEvent& event) {
  if (!app || event.window != app->window->id()) return;
  using Kind = platform::WindowEventKind;
  if (event.kind == Kind::redraw_requested) {
    if (auto frame = redraw_frame(*app, loop, LoopClock::now()); !frame) {
      fail(*this, loop, "Rulka frame failed: ", frame.error());
      return;
    }
    if (startup_boxes_at_frame && app->frames_drawn >= *startup_boxes_at_frame) show_startup_boxes();
    return;
  }
  if (event.kind == Kind::pinch) {
    accumulate_pinch(*app, event.pinch_delta);
    loop.request_redraw(event.window);
    return;
  }
  // Every event goes to the GUI first; whether it took the event does not
  // change what follows.
  app->gui_integration->handle_event(event);
  switch (event.kind) {
    case Kind::resized:
      app->pending_resize = event.size;
      loop.request_redraw(event.window);
      return;
    case Kind::close_requested: {
      run_file_command(*app, FileCommand{FileCommandKind::Close, {}}, [&loop] { loop.exit(); });
      // The question box sizes itself unseen in its first frame: the frames
      // after it must come without waiting for input (a window close or a
      // termination signal brings none).
      app->frames_to_settle = kFramesAfterInput;
      loop.request_redraw(event.window);
      return;
    }
    case Kind::occluded:
      app->occluded = event.occluded;
      if (!event.occluded) loop.request_redraw(event.window);
      return;
    case Kind::modifiers_changed: app->modifiers = event.modifiers; break;
    case Kind::mouse_wheel: accumulate_wheel(*app, event); break;
    case Kind::redraw_requested:
    case Kind::pinch:
    case Kind::other: break;
  }
  // Input of any kind, pointer motion included (the SDL back end reads the
  // pointer itself at each frame), can change what the GUI shows.
  app->frames_to_settle = kFramesAfterInput;
  loop.request_redraw(event.window);
}

WaitDecision decide_wait(std::optional<LoopClock::time_point>& redraw_deadline, LoopClock::time_point now) {
  if (!redraw_deadline) return {};
  if (*redraw_deadline > now) return {.wait_until = *redraw_deadline, .redraw_now = false};
  redraw_deadline.reset();
  return {.wait_until = std::nullopt, .redraw_now = true};
}

void AppHandler::about_to_wait(platform::EventLoop& loop, LoopClock::time_point now) {
  if (!app) return;
  const WaitDecision decision = decide_wait(app->redraw_deadline, now);
  if (decision.redraw_now) loop.request_redraw(app->window->id());
  if (decision.wait_until) {
    loop.set_wait_until(*decision.wait_until);
  } else {
    loop.set_wait();
  }
}

}  // namespace rulka::app
