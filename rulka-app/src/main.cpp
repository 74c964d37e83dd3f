// The program's entry: creates the event loop and hands it the
// application's handler, which opens the project named on the command line
// (or an untitled one) once the window is up.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app_handler.hpp"
#include "command_line.hpp"
#include "documents.hpp"
#include "rulka/base/heap.hpp"
#include "rulka/base/utf8.hpp"
#include "rulka/platform/window.hpp"

int main(int argc, char** argv) {
  rulka::keep_heap_warm();
  // Window titles are UTF-8 ("Untitled — Asteva: Rulka"); the X11 layer
  // converts them through the character-type locale, which must be UTF-8.
  if (const char* ctype = std::setlocale(LC_CTYPE, ""); ctype == nullptr || std::strstr(ctype, "UTF-8") == nullptr) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const rulka::app::CommandLine line = rulka::app::parse_command_line(arguments);
  constexpr std::string_view program = "rulka";
  if (line.action == rulka::app::CommandLine::Action::help) {
    std::fputs(rulka::app::usage_text(program).c_str(), stdout);
    return 0;
  }
  if (line.action == rulka::app::CommandLine::Action::version) {
    std::printf("Asteva: Rulka %s\n", RULKA_VERSION_TEXT);
    return 0;
  }
  if (const std::string notice = rulka::app::command_line_notice(line, program); !notice.empty()) {
    std::fputs(rulka::escape_control_characters(notice).c_str(), stderr);
  }
  if (line.action == rulka::app::CommandLine::Action::refuse) {
    return rulka::app::command_line_exit_status(line.action);
  }
  rulka::app::AppHandler handler;
  // The project is read once the window, the GL context and the renderer's
  // programs exist (AppHandler::resumed): a project that takes nearly all
  // the memory there is must not leave the driver without room to start.
  handler.startup_project = rulka::app::new_untitled_document();
  if (!line.project.empty()) {
    handler.startup_path = std::filesystem::path(line.project);
    // The window shows nothing of its own while the project is read.
    handler.startup_project.objects.clear();
  }
  handler.startup_record = rulka::app::new_open_document(handler.startup_project);

  auto loop = rulka::platform::EventLoop::create();
  if (!loop) {
    std::fprintf(stderr, "Error: %s\n", loop.error().c_str());
    return 1;
  }
  const rulka::platform::EventLoopHandler callbacks{
      .resumed = [&](rulka::platform::EventLoop& l) { handler.resumed(l); },
      .window_event = [&](rulka::platform::EventLoop& l,
                          const rulka::platform::WindowEvent& event) { handler.window_event(l, event); },
      .about_to_wait =
          [&](rulka::platform::EventLoop& l) { handler.about_to_wait(l, rulka::platform::LoopClock::now()); },
  };
  auto ran = (*loop)->run(callbacks);
  // The application state (window, GL context, GUI) goes before the loop.
  handler.app.reset();
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().c_str());
    return 1;
  }
  return handler.exit_status;
}
