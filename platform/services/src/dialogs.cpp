#include "rulka/platform/dialogs.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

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

namespace {

struct ProgramEnd {
  int status = 0;  // the exit status
  std::string printed;
};

// Starts `program` with the arguments, no shell, its output piped back; waits
// for it to end. `purpose` completes "... was not found; it is needed for".
std::expected<ProgramEnd, DialogError> run_dialog_program(const std::string& program,
                                                          const std::vector<std::string>& arguments,
                                                          std::string_view purpose) {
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
      return std::unexpected(DialogError{program + " was not found; it is needed for " + std::string(purpose)});
    }
    return std::unexpected(DialogError{"cannot start " + program + ": " + std::strerror(spawned)});
  }
  ProgramEnd end;
  end.printed = read_all(out[0]);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(DialogError{std::string("waitpid: ") + std::strerror(errno)});
  }
  if (!WIFEXITED(status)) return std::unexpected(DialogError{program + " ended by a signal"});
  end.status = WEXITSTATUS(status);
  if (!end.printed.empty() && end.printed.back() == '\n') end.printed.pop_back();
  return end;
}

DialogError failed_with(const std::string& program, int status) {
  return DialogError{program + " failed with status " + std::to_string(status)};
}

const char* plain_label(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::ok: return "OK";
    case MessageAnswer::cancel: return "Cancel";
    case MessageAnswer::yes: return "Yes";
    case MessageAnswer::no: return "No";
    case MessageAnswer::closed: break;
  }
  return "";
}

// The request's buttons in order, each with its answer and label.
std::vector<std::pair<MessageAnswer, std::string>> labelled_buttons(const MessageRequest& request) {
  std::vector<MessageAnswer> answers;
  switch (request.buttons) {
    case MessageButtons::ok: answers = {MessageAnswer::ok}; break;
    case MessageButtons::ok_cancel: answers = {MessageAnswer::ok, MessageAnswer::cancel}; break;
    case MessageButtons::yes_no_cancel: answers = {MessageAnswer::yes, MessageAnswer::no, MessageAnswer::cancel}; break;
  }
  std::vector<std::pair<MessageAnswer, std::string>> buttons;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const bool labelled = i < request.labels.size() && !request.labels[i].empty();
    buttons.emplace_back(answers[i], labelled ? request.labels[i] : plain_label(answers[i]));
  }
  return buttons;
}

}  // namespace

FileChoice run_file_dialog_program(const std::string& program, const std::vector<std::string>& arguments) {
  auto end = run_dialog_program(program, arguments, "file dialogs");
  if (!end) return std::unexpected(end.error());
  switch (end->status) {
    case 0:
      if (end->printed.empty()) return std::optional<std::filesystem::path>{};
      return std::optional<std::filesystem::path>{std::filesystem::path(end->printed)};
    case 1: return std::optional<std::filesystem::path>{};
    default: return std::unexpected(failed_with(program, end->status));
  }
}

std::vector<std::string> zenity_message_arguments(const MessageRequest& request) {
  const auto buttons = labelled_buttons(request);
  std::vector<std::string> args;
  const char* icon = "dialog-question";
  if (buttons.size() == 1) {
    switch (request.level) {
      case MessageLevel::info: args.emplace_back("--info"); break;
      case MessageLevel::warning: args.emplace_back("--warning"); break;
      case MessageLevel::error: args.emplace_back("--error"); break;
    }
  } else {
    args.emplace_back("--question");
    if (request.level == MessageLevel::warning) icon = "dialog-warning";
    if (request.level == MessageLevel::error) icon = "dialog-error";
    args.push_back(std::string("--icon-name=") + icon);
  }
  args.push_back("--title=" + request.title);
  // Texts are shown as written: an error message may hold '<' or '&'.
  args.push_back("--text=" + request.text);
  args.emplace_back("--no-markup");
  args.push_back("--ok-label=" + buttons.front().second);
  if (buttons.size() > 1) args.push_back("--cancel-label=" + buttons.back().second);
  // The middle of three buttons is zenity's extra button, which it reports by
  // printing its label.
  if (buttons.size() == 3) args.push_back("--extra-button=" + buttons[1].second);
  return args;
}

std::expected<MessageAnswer, DialogError> run_message_program(const std::string& program,
                                                              const MessageRequest& request) {
  auto end = run_dialog_program(program, zenity_message_arguments(request), "message boxes");
  if (!end) return std::unexpected(end.error());
  const auto buttons = labelled_buttons(request);
  switch (end->status) {
    case 0: return buttons.front().first;
    // Cancel, the extra button, Escape or the window closed.
    case 1:
      if (buttons.size() == 3 && end->printed == buttons[1].second) return buttons[1].first;
      return buttons.size() == 1 ? MessageAnswer::closed : buttons.back().first;
    default: return std::unexpected(failed_with(program, end->status));
  }
}

Dialogs zenity_dialogs(std::string program) {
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
  dialogs.message_box = [program](const MessageRequest& r) {
    return run_message_program(program, r).value_or(MessageAnswer::closed);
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
