#include "rulka/platform/dialogs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "rulka/platform/close_requests.hpp"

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
  // A close request ended the dialog (or came before it was shown): the
  // answer is its cancel.
  bool dismissed = false;
};

// A dialog that a close request asked to end and that is still there a
// second later is killed.
constexpr auto kDismissGrace = std::chrono::seconds(1);
// How often the end of a child that closed its output, or that was asked
// to end, is looked for: it is moments away then.
constexpr int kEndCheckMilliseconds = 20;

// Reads the child's output until it ends; a close request ends the child
// (SIGTERM, then SIGKILL a second later). Sleeps in poll on the output and
// the close requests' pipe, so a dialog left open costs no time.
std::expected<ProgramEnd, DialogError> wait_for_dialog(const std::string& program, pid_t pid, int output) {
  ProgramEnd end;
  std::array<char, 4096> buffer{};
  std::optional<std::chrono::steady_clock::time_point> asked_to_end;
  bool killed = false;
  int status = 0;
  const int requests = close_request_wakeup_fd(CloseRequestWaiter::dialogs);
  drain_close_request_wakeups(CloseRequestWaiter::dialogs);
  for (;;) {
    if (!asked_to_end && close_request_pending()) {
      kill(pid, SIGTERM);
      asked_to_end = std::chrono::steady_clock::now();
      end.dismissed = true;
    } else if (asked_to_end && !killed && std::chrono::steady_clock::now() - *asked_to_end > kDismissGrace) {
      kill(pid, SIGKILL);
      killed = true;
    }
    pollfd fds[2] = {{output, POLLIN, 0}, {requests, POLLIN, 0}};
    const int timeout = output < 0 || asked_to_end ? kEndCheckMilliseconds : -1;
    const int polled = poll(fds, 2, timeout);
    if (polled < 0 && errno != EINTR) {
      if (output >= 0) close(output);
      return std::unexpected(DialogError{std::string("poll: ") + std::strerror(errno)});
    }
    if (polled > 0 && fds[1].revents != 0) drain_close_request_wakeups(CloseRequestWaiter::dialogs);
    if (polled > 0 && fds[0].revents != 0) {
      const ssize_t n = read(output, buffer.data(), buffer.size());
      if (n > 0) {
        end.printed.append(buffer.data(), static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0 || errno != EINTR) {
        close(output);
        output = -1;
      }
    }
    if (output >= 0 && !asked_to_end) continue;
    // Whatever the child handed its output to, its own end ends the wait.
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) break;
    if (waited < 0 && errno != EINTR) {
      if (output >= 0) close(output);
      return std::unexpected(DialogError{std::string("waitpid: ") + std::strerror(errno)});
    }
  }
  if (output >= 0) {
    // What it printed just before it ended.
    for (ssize_t n; (n = read(output, buffer.data(), buffer.size())) > 0;) {
      end.printed.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(output);
  }
  if (end.dismissed) return end;
  if (!WIFEXITED(status)) return std::unexpected(DialogError{program + " ended by a signal"});
  end.status = WEXITSTATUS(status);
  if (!end.printed.empty() && end.printed.back() == '\n') end.printed.pop_back();
  return end;
}

// Starts `program` with the arguments, no shell, its output piped back; waits
// for it to end. `purpose` completes "... was not found; it is needed for".
// With a close request pending no dialog is started at all.
std::expected<ProgramEnd, DialogError> run_dialog_program(const std::string& program,
                                                          const std::vector<std::string>& arguments,
                                                          std::string_view purpose) {
  if (close_request_pending()) return ProgramEnd{.status = 0, .printed = {}, .dismissed = true};
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::unexpected(DialogError{std::string("pipe: ") + std::strerror(errno)});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // GTK's warnings about dialogs without a parent window are not ours to show.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The dialog takes the termination signals as any program does, whatever
  // this one blocks or handles.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t terminating;
  sigemptyset(&terminating);
  sigaddset(&terminating, SIGTERM);
  sigaddset(&terminating, SIGINT);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &terminating);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    if (spawned == ENOENT) {
      return std::unexpected(DialogError{program + " was not found; it is needed for " + std::string(purpose)});
    }
    return std::unexpected(DialogError{"cannot start " + program + ": " + std::strerror(spawned)});
  }
  return wait_for_dialog(program, pid, out[0]);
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
  if (end->dismissed) return std::optional<std::filesystem::path>{};
  switch (end->status) {
    case 0:
      if (end->printed.empty()) return std::optional<std::filesystem::path>{};
      return std::optional<std::filesystem::path>{std::filesystem::path(end->printed)};
    case 1: return std::optional<std::filesystem::path>{};
    default: return std::unexpected(failed_with(program, end->status));
  }
}

MessageAnswer dismissed_answer(MessageButtons buttons) {
  return buttons == MessageButtons::ok ? MessageAnswer::closed : MessageAnswer::cancel;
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
  if (end->dismissed) return dismissed_answer(request.buttons);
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
