#pragma once
// The bookkeeping of the one open project: the file it belongs to, how it
// was when last loaded or saved, the recent-projects list and the window
// title; reading and writing project files; the questions asked before
// unsaved changes are lost; and the file commands (new, open, save, save
// as, revert, close...) as one state machine over a small host table, so
// that they run the same in the program and against scripted dialogs.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "memory_room.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/package_error.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/platform/dialogs.hpp"
#include "rulka/ui/state/file_command.hpp"

namespace rulka::app {

inline constexpr std::string_view kProjectExtension = "astevarulka";

// The English localiser, parsed once for the process and shared by the
// shell's records and dialogs (it is immutable; main thread only).
std::shared_ptr<const Localizer> english_localizer();

struct OpenDocument {
  std::shared_ptr<const Localizer> localizer = english_localizer();
  // Revision for which `modified` was computed; empty: recompute.
  std::optional<std::uint64_t> title_revision{};
  std::vector<std::filesystem::path> recent_projects{};  // newest first, at most ten
  std::optional<std::filesystem::path> recent_projects_file{};
  std::optional<std::filesystem::path> current_path{};
  std::optional<format::Bytes> package_bytes{};  // last read, or what the last save kept to save over
  EditorState editor_state{};
  EditorState saved_editor_state{};
  std::uint64_t saved_hash = 0;
  // A load leaves `saved_hash` to be taken later, off the open: from the
  // model as installed (note_installed_document names its revision), on a
  // helper once the window is up, or at the latest before anything changes
  // that model (settle_saved_hash). Until then only the history can tell
  // the model unchanged.
  bool saved_hash_pending = false;
  std::optional<std::uint64_t> saved_hash_revision{};
  bool modified = false;
  bool close_confirmation_open = false;
  // Whether the model at `hashed_revision` hashes to `saved_hash`: every
  // model change raises the revision, so a camera orbit or a selection
  // change never hashes the project again.
  std::optional<std::uint64_t> hashed_revision{};
  std::uint64_t hashed_value = 0;  // the hash at `hashed_revision`
  bool hash_matches_saved = true;
  // The newest revision the title has seen but not hashed, and since when.
  std::optional<std::uint64_t> resting_revision{};
  std::chrono::steady_clock::time_point resting_since{};
  // The history's name for the model as loaded or saved (known_model_state):
  // a model the history knows to be that one again hashes to `saved_hash`
  // without being hashed. None when it was not known.
  std::optional<std::uint64_t> saved_model_state{};
};

// Why a project file could not be read.
struct FileSystemError {
  std::filesystem::path path;
  std::error_code code;
  friend bool operator==(const FileSystemError&, const FileSystemError&) = default;
};
struct ProjectFileError {
  std::variant<FileSystemError, format::PackageError> detail;
};
std::string project_error_text(const ProjectFileError& error);   // for "Project open failed: "
std::string project_error_debug(const ProjectFileError& error);  // the kind and its data, for diagnostics
// Why the project at `path` could not be opened, as one localised sentence
// that names the file ("The file x.astevarulka does not exist."): the error
// box shows it under "file-open-error", and start-up prints it after
// "Error: ", so a user never reads the internal form of the error.
std::string project_open_failure_text(const Localizer& localizer, const std::filesystem::path& path,
                                      const ProjectFileError& error);
// Whether the project was refused for the memory it needs (memory ran out,
// or its expanded document passes the load limits), not for its file.
bool is_memory_refusal(const ProjectFileError& error);

// Damage a load repaired or kept, shown before anything is edited so that a
// silent loss cannot follow. A damaged file can hold any number of them, so
// only the count and the first lines are kept: a message box takes a short
// text only.
struct LoadWarnings {
  std::size_t count = 0;
  std::vector<std::string> first_lines;  // at most kShownLoadWarnings, one English line each
};
inline constexpr std::size_t kShownLoadWarnings = 8;

struct LoadedProject {
  OpenDocument record;
  ProjectModel model;
  LoadWarnings warnings;
};

// Reads the file, loads the package and its editor state; the record holds
// the canonical path, what a later save over the file needs of its bytes
// and the state (selection sanitised). A file that does not begin as a
// package is refused before the rest is read, and memory running out is a
// refusal like any other. While it reads, it keeps back address space for
// the GL driver (kDriverHeadroom), given back once the project is read: the
// driver compiles and draws in memory of its own, and a project read up to
// the last byte a process may have left it none. What the project and its
// drawing will take is judged, before it is taken, against the memory the
// machine has left (memory_room of `sources`, less that headroom): a
// project that would not fit is refused ("there is not enough memory")
// rather than read until the kernel ends the program. The record's saved
// hash is left to be taken later (saved_hash_pending).
[[nodiscard]] std::expected<LoadedProject, ProjectFileError> load_project(const std::filesystem::path& path,
                                                                          const MemorySources& sources = {});
inline constexpr std::size_t kDriverHeadroom = std::size_t{256} << 20;

// A new project titled "file-untitled" with its starter box named "file-box".
ProjectModel new_untitled_document();
OpenDocument new_open_document(const ProjectModel& model);
OpenDocument new_package_document(const ProjectModel& model, EditorState state, format::Bytes package_bytes);

// The project hash equals the saved one (cached by revision) and the editor
// state equals the saved state.
bool is_unchanged(OpenDocument& record, const Document& document);

// Fills the record's hash cache for the document's revision when that needs
// no hash: it holds the revision already, or the history knows the model is
// the one saved. False when only hashing can tell.
bool hash_known_without_hashing(OpenDocument& record, const Document& document);

// "file-document-title" or "file-modified-title" with the file stem (or the
// document title); `modified` is recomputed only when the revision changed
// or the record was invalidated.
std::string window_title(OpenDocument& record, const Document& document);

// How long the title waits for a model revision it has not hashed: a drag
// makes a new revision every frame, and hashing a big model takes longer
// than a frame (about 35 ms at 100k faces), so the title keeps its word until
// the model has rested this long, then hashes it on a helper thread
// (title_hash.hpp). Closing and quitting compare at once.
inline constexpr std::chrono::milliseconds kTitleHashRest{150};

// "file-open-warnings" with the count, the first lines and
// "file-open-warnings-more" for the rest: the same short text on standard
// error and in one warning box. Nothing without warnings.
std::string load_warnings_text(const Localizer& localizer, const LoadWarnings& warnings);
void show_load_warnings(const OpenDocument& record, const LoadWarnings& warnings, const platform::Dialogs& dialogs);
// The error box for project files: "file-open-error" or "file-save-error",
// then, when given, the reason on a paragraph of its own.
void show_file_error(const OpenDocument& record, std::string_view message_id, const platform::Dialogs& dialogs,
                     std::string_view reason = {});

// True when the file was written. Without a path (or with `save_as`) a save
// dialog asks for one; a name without extension gets ".astevarulka" (and
// the replace question when that file exists). Failures print "Project save
// failed: " and show the error box.
[[nodiscard]] bool save_project(OpenDocument& record, const Document& document, bool save_as,
                                const platform::Dialogs& dialogs);

// The record's model now shown as `document`: its revision is known to hash
// to the saved hash, so the first title after an open does not hash again.
void note_installed_document(OpenDocument& record, const Document& document);

// The record's hash cache now holds `value` for the document's revision;
// a saved hash still to be taken from this revision is this value.
void note_project_hash(OpenDocument& record, const Document& document, std::uint64_t value);
// Whether the saved hash is still to be taken from `document` as it is.
bool saved_hash_awaited(const OpenDocument& record, const Document& document);

// True to go on: nothing unsaved, saved, or discarded.
[[nodiscard]] bool confirm_unsaved_changes(OpenDocument& record, const Document& document,
                                           const platform::Dialogs& dialogs);

// The interface's file request.
using FileCommandKind = ui::FileCommandKind;
using FileCommand = ui::FileCommand;

// What the file commands need of the application. `record` and `document`
// stay valid across `install`: installing replaces their contents.
struct FileCommandHost {
  OpenDocument& record;
  const Document& document;
  const platform::Dialogs& dialogs;
  std::function<void(OpenDocument record, ProjectModel model)> install;
  std::function<void()> exit;
};

void handle_file_command(FileCommandHost& host, const FileCommand& command);

// A path as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_text(const std::filesystem::path& path);

}  // namespace rulka::app
