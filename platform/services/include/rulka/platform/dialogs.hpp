#pragma once
// Native dialogs behind one small table of functions: choosing files and
// folders, message boxes and opening a URL in the browser. The program holds
// one `Dialogs`; the desktop builds it from zenity (files and message boxes)
// and SDL (URLs, and message boxes when zenity cannot show them), tests from
// a `ScriptedDialogs`.
//
// Every dialog is modal: the call returns when the user has answered, or
// when a close request (a termination signal, close_requests.hpp) ends it
// as its cancel, so that the program's close path can run. A cancelled
// file dialog is an empty choice; an error means the dialog could not be
// shown at all (zenity missing, say), which callers must report rather than
// treat as a cancel.
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rulka::platform {

// One named filter; extensions without the dot ("png").
struct FileFilter {
  std::string name{};
  std::vector<std::string> extensions{};
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct OpenFileRequest {
  std::string title{};
  std::optional<FileFilter> filter{};
  std::optional<std::filesystem::path> folder{};  // where the dialog starts
  friend bool operator==(const OpenFileRequest&, const OpenFileRequest&) = default;
};

struct FolderRequest {
  std::string title{};
  std::optional<std::filesystem::path> folder{};
  friend bool operator==(const FolderRequest&, const FolderRequest&) = default;
};

struct SaveFileRequest {
  std::string title{};
  std::optional<FileFilter> filter{};
  std::string file_name{};  // proposed; may be empty
  std::optional<std::filesystem::path> folder{};
  friend bool operator==(const SaveFileRequest&, const SaveFileRequest&) = default;
};

enum class MessageLevel : std::uint8_t { info, warning, error };

// ok: one button. ok_cancel and yes_no_cancel take custom labels in
// `labels`, in button order; a missing label falls back to the plain word.
enum class MessageButtons : std::uint8_t { ok, ok_cancel, yes_no_cancel };

// Which button was pressed; `closed` when the box went away without one.
enum class MessageAnswer : std::uint8_t { ok, cancel, yes, no, closed };

struct MessageRequest {
  MessageLevel level = MessageLevel::info;
  std::string title{};
  std::string text{};
  MessageButtons buttons = MessageButtons::ok;
  std::vector<std::string> labels{};
  bool owned_by_main_window = false;
  friend bool operator==(const MessageRequest&, const MessageRequest&) = default;
};

struct DialogError {
  std::string message{};
  friend bool operator==(const DialogError&, const DialogError&) = default;
};

// A chosen path, nothing when cancelled, or why no dialog could be shown.
using FileChoice = std::expected<std::optional<std::filesystem::path>, DialogError>;

struct Dialogs {
  std::function<FileChoice(const OpenFileRequest&)> open_file;
  std::function<FileChoice(const FolderRequest&)> choose_folder;
  std::function<FileChoice(const SaveFileRequest&)> save_file;
  std::function<MessageAnswer(const MessageRequest&)> message_box;
  std::function<std::expected<void, DialogError>(std::string_view url)> open_url;
};

// The answer of a box a close request ended: Cancel where it has one,
// else closed.
MessageAnswer dismissed_answer(MessageButtons buttons);

// --- zenity ---------------------------------------------------------------
// The argument vectors (without the program name). Each value sits inside
// its option's element ("--title=...", "--filename=..."), so a title or a
// name that starts with "-" is never read as an option.
std::vector<std::string> zenity_open_arguments(const OpenFileRequest& request);
std::vector<std::string> zenity_folder_arguments(const FolderRequest& request);
std::vector<std::string> zenity_save_arguments(const SaveFileRequest& request);

// Starts `program` (looked up on PATH) with the arguments, by posix_spawnp
// with no shell, and waits. Exit 0: the path it printed (one line); exit 1:
// cancelled; a program that cannot be started or any other end: an error.
// A close request ends the program (SIGTERM, then SIGKILL a second later)
// and is a cancel; with one pending nothing is started.
FileChoice run_file_dialog_program(const std::string& program, const std::vector<std::string>& arguments);

// zenity's message dialog for a request: --info, --warning or --error for a
// lone OK, --question with the level's icon for two or three buttons, the
// middle of three being zenity's extra button. Labels missing from the
// request are the plain words.
std::vector<std::string> zenity_message_arguments(const MessageRequest& request);

// Shows the message through `program` and waits for the answer: exit 0 is the
// first button; exit 1 the extra button when it printed that button's label,
// else the last button (a lone OK: closed). An error when no box was shown.
std::expected<MessageAnswer, DialogError> run_message_program(const std::string& program,
                                                              const MessageRequest& request);

// File dialogs and message boxes through `program` (zenity unless a test
// names another); a box that cannot be shown answers `closed`. The URL entry
// is left empty.
Dialogs zenity_dialogs(std::string program = "zenity");

// --- scripted stand-in ------------------------------------------------------
// Answers dialogs from queues that a test fills, and records every request.
// A dialog with no answer queued is cancelled (files) or closed (messages),
// and counted in `unscripted`.
class ScriptedDialogs {
 public:
  using Request = std::variant<OpenFileRequest, FolderRequest, SaveFileRequest, MessageRequest, std::string>;

  std::deque<FileChoice> file_answers;        // open, folder and save dialogs, in call order
  std::deque<MessageAnswer> message_answers;  // message boxes, in call order
  std::vector<Request> requests;              // every call, in order; a URL as its text
  int unscripted = 0;

  // The table; it refers to this object, which must outlive it.
  Dialogs dialogs();

  // How many requests of type T were made.
  template <typename T>
  int count() const {
    int n = 0;
    for (const Request& r : requests) n += std::holds_alternative<T>(r) ? 1 : 0;
    return n;
  }

 private:
  FileChoice next_file();
};

}  // namespace rulka::platform
