/*
 * Reads the arguments in one pass from left to right into a CommandLine, from which the notice and
 * the exit status are then derived. Parsing prints nothing itself.
 */
#include "command_line.hpp"

namespace rulka::app {

CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  bool options_ended = false;
  // Kept apart from line.project because an empty argument also takes the project's place: after
  // "" a path "b" is ignored, not opened.
  bool have_project = false;
  for (const std::string_view argument : arguments) {
    // Just the first "--" is dropped; with "-- -a --" the project is "-a" and the second "--"
    // becomes an ignored path.
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    // A lone "-" is a file name by custom, not an option.
    if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      // The first option met decides: "a --help --bad" returns help with project "a" already set,
      // and "--bad" is not looked at.
      if (argument == "--help" || argument == "-h") {
        line.action = CommandLine::Action::help;
        return line;
      }
      if (argument == "--version" || argument == "-v") {
        line.action = CommandLine::Action::version;
        return line;
      }
      line.action = CommandLine::Action::refuse;
      line.unknown_option = std::string(argument);
      return line;
    }
    if (!have_project) {
      line.project = std::string(argument);
      have_project = true;
    } else {
      line.ignored_projects.emplace_back(argument);
    }
  }
  return line;
}

std::string usage_text(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text +=
      " [project.astevarulka]\n"
      "Opens the project, or a new untitled one without an argument.\n"
      "  -h, --help     print this help and exit\n"
      "  -v, --version  print the version and exit\n";
  return text;
}

std::string command_line_notice(const CommandLine& line, std::string_view program) {
  if (line.action == CommandLine::Action::refuse) {
    std::string text(program);
    text += ": unknown option '" + line.unknown_option + "'\n";
    return text + usage_text(program);
  }
  // Help and version give no notice even when extra paths came before them, as in "a b --help".
  if (line.action != CommandLine::Action::run || line.ignored_projects.empty()) return {};
  std::string text(program);
  text += ": only one project is opened at a time; not opening";
  for (const std::string& path : line.ignored_projects) text += " '" + path + "'";
  return text + "\n";
}

int command_line_exit_status(CommandLine::Action action) { return action == CommandLine::Action::refuse ? 2 : 0; }

}  // namespace rulka::app
