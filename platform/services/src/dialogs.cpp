#include "rulka/platform/dialogs.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace rulka::platform {
namespace {

// "NAME | *.png *.PNG": GTK matches patterns case-sensitively, so each
// extension is offered in both cases.
std::string zenity_filter(const FileFilter& filter) {
  std::string text = filter.name + " |";
  for (const std::string& extension : filter.extensions) {
    std::string upper = extension;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    text += " *." + extension;
    if (upper != extension) text += " *." + upper;
  }
  return text;
}

// A folder as zenity's starting point: the trailing separator makes it open
// the folder itself rather than select it in its parent.
std::string folder_text(const std::filesystem::path& folder) {
  std::string text = folder.string();
  if (text.empty() || text.back() != '/') text.push_back('/');
  return text;
}

void add_common(std::vector<std::string>& args, const std::string& title) {
  args.emplace_back("--file-selection");
  args.push_back("--title=" + title);
}

std::string read_all(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return text;
}

}  // namespace

std::vector<std::string> zenity_open_arguments(const OpenFileRequest& request) {
  std::vector<std::string> args;
  add_common(args, request.title);
  if (request.folder) args.push_back("--filename=" + folder_text(*request.folder));
  if (request.filter) args.push_back("--file-filter=" + zenity_filter(*request.filter));
  return args;
}

std::vector<std::string> zenity_folder_arguments(const FolderRequest& request) {
  std::vector<std::string> args;
  add_common(args, request.title);
  args.emplace_back("--directory");
  if (request.folder) args.push_back("--filename=" + folder_text(*request.folder));
  return args;
}

std::vector<std::string> zenity_save_arguments(const SaveFileRequest& request) {
  std::vector<std::string> args;
  add_common(args, request.title);
  args.emplace_back("--save");
  args.emplace_back("--confirm-overwrite");
  if (request.folder) {
    args.push_back("--filename=" + folder_text(*request.folder) + request.file_name);
  } else if (!request.file_name.empty()) {
    // A bare name: zenity proposes it in its current folder.
    args.push_back("--filename=" + request.file_name);
  }
  if (request.filter) args.push_back("--file-filter=" + zenity_filter(*request.filter));
  return args;
}

FileChoice run_file_dialog_program(const std::string& program, const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::unexpected(DialogError{std::string("pipe: ") + std::strerror(errno)});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // GTK's warnings about dialogs without a parent window are not ours to show.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    if (spawned == ENOENT) {
      return std::unexpected(DialogError{program + " was not found; it is needed for file dialogs"});
    }
    return std::unexpected(DialogError{"cannot start " + program + ": " + std::strerror(spawned)});
  }
  std::string printed = read_all(out[0]);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(DialogError{std::string("waitpid: ") + std::strerror(errno)});
  }
  if (!WIFEXITED(status)) return std::unexpected(DialogError{program + " ended by a signal"});
  switch (WEXITSTATUS(status)) {
    case 0: {
      if (!printed.empty() && printed.back() == '\n') printed.pop_back();
      if (printed.empty()) return std::optional<std::filesystem::path>{};
      return std::optional<std::filesystem::path>{std::filesystem::path(printed)};
    }
    case 1: return std::optional<std::filesystem::path>{};
    default:
      return std::unexpected(DialogError{program + " failed with status " + std::to_string(WEXITSTATUS(status))});
  }
}

Dialogs zenity_file_dialogs(std::string program) {
  Dialogs dialogs;
  dialogs.open_file = [program](const OpenFileRequest& r) {
    return run_file_dialog_program(program, zenity_open_arguments(r));
  };
  dialogs.choose_folder = [program](const FolderRequest& r) {
    return run_file_dialog_program(program, zenity_folder_arguments(r));
  };
  dialogs.save_file = [program](const SaveFileRequest& r) {
    return run_file_dialog_program(program, zenity_save_arguments(r));
  };
  return dialogs;
}

FileChoice ScriptedDialogs::next_file() {
  if (file_answers.empty()) {
    ++unscripted;
    return std::optional<std::filesystem::path>{};
  }
  FileChoice answer = std::move(file_answers.front());
  file_answers.pop_front();
  return answer;
}

Dialogs ScriptedDialogs::dialogs() {
  Dialogs table;
  table.open_file = [this](const OpenFileRequest& r) {
    requests.emplace_back(r);
    return next_file();
  };
  table.choose_folder = [this](const FolderRequest& r) {
    requests.emplace_back(r);
    return next_file();
  };
  table.save_file = [this](const SaveFileRequest& r) {
    requests.emplace_back(r);
    return next_file();
  };
  table.message_box = [this](const MessageRequest& r) {
    requests.emplace_back(r);
    if (message_answers.empty()) {
      ++unscripted;
      return MessageAnswer::closed;
    }
    const MessageAnswer answer = message_answers.front();
    message_answers.pop_front();
    return answer;
  };
  table.open_url = [this](std::string_view url) -> std::expected<void, DialogError> {
    requests.emplace_back(std::string(url));
    return {};
  };
  return table;
}

}  // namespace rulka::platform
