#pragma once
// The event-loop handler: creates the window and the application state on
// resume, routes window events and runs a frame per redraw request, and
// chooses before each sleep whether to wake for a frame deadline.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app.hpp"
#include "rulka/platform/window.hpp"

namespace rulka::app {

struct AppHandler {
  // The project the window starts with, until the first resume takes it.
  std::optional<OpenDocument> startup_record;
  ProjectModel startup_project;
  // What loading it repaired or kept, shown once the window is up.
  LoadWarnings startup_warnings;
  // The project file named on the command line: read once the window, the
  // GL context and the renderer with its programs exist and a first frame
  // has been drawn, so that a project taking nearly all the memory there
  // is leaves the driver what it needs to start. A file that cannot be
  // opened is said in the error box and on standard error, and the window
  // goes on with a new project; with an empty one when memory could not
  // hold the file.
  std::optional<std::filesystem::path> startup_path;
  // Said once the window has drawn its layout whole (a box shown at once
  // came over a half-drawn first frame): why the file could not be opened,
  // and what loading repaired.
  std::optional<std::string> startup_error;
  std::optional<std::uint64_t> startup_boxes_at_frame;
  std::unique_ptr<App> app;
  // The process's exit status once the loop has ended: 1 after a window,
  // GL or frame failure.
  int exit_status = 0;

  void resumed(platform::EventLoop& loop);
  void window_event(platform::EventLoop& loop, const platform::WindowEvent& event);
  void about_to_wait(platform::EventLoop& loop, LoopClock::time_point now);

 private:
  void await_startup_boxes(platform::EventLoop& loop);
  void show_startup_boxes();
};

// The window attributes the program asks for, titled "file-app-title".
platform::WindowAttributes main_window_attributes();

// Pure part of about_to_wait, kept apart so it can be tested without a window:
// the control flow to set and whether a frame must be requested now.
struct WaitDecision {
  std::optional<LoopClock::time_point> wait_until;  // absent: wait for the next event
  bool redraw_now = false;
};
WaitDecision decide_wait(std::optional<LoopClock::time_point>& redraw_deadline, LoopClock::time_point now);

// What wheel and pinch input adds to the camera accumulators.
void accumulate_wheel(App& app, const platform::WindowEvent& event);
void accumulate_pinch(App& app, double pinch_delta);

}  // namespace rulka::app
