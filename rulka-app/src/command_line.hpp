#pragma once
// What the program's arguments ask for: one optional project path, or the
// usual --help and --version. Anything else that looks like an option is
// refused instead of being taken for a file name.
#include <string>
#include <string_view>
#include <vector>

namespace rulka::app {

struct CommandLine {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  // The project to open; empty for a new untitled one.
  std::string project;
  // Paths after the first, which are not opened.
  std::vector<std::string> ignored_projects;
  // For refuse: the argument that was not understood.
  std::string unknown_option;
};

// `arguments` without the program's own name. "--" ends the options, so a
// project whose name starts with '-' can still be opened.
CommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The usage lines printed for --help and after a refused option.
std::string usage_text(std::string_view program);

// What the program prints to its error stream for `line` before it goes on
// or stops: the refused option with the usage, or the projects not opened.
// Empty when there is nothing to say.
std::string command_line_notice(const CommandLine& line, std::string_view program);

// The process status for an action that ends the program before any window:
// 0 for help and version, 2 for a refused option.
int command_line_exit_status(CommandLine::Action action);

}  // namespace rulka::app
