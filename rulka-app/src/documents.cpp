/*
 * Loads, saves and replaces the one open project, and tells whether it differs from what its file
 * holds. handle_file_command routes each request. Opening goes through load_project, then the
 * unsaved-changes question, then the host's install; saving writes the package first and only then
 * updates the record. The record carries the state these steps share: path, kept package bytes,
 * saved editor state and a hash cache keyed by document revision. A load leaves the saved hash
 * pending, so note_installed_document has to run after install to tie that hash to the installed
 * revision.
 */
#include "documents.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

#include "error_output.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/base/held_address_space.hpp"
#include "rulka/base/utf8.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/format/recent/recent_projects.hpp"

namespace rulka::app {
namespace {

namespace fs = std::filesystem;

// Uses the error-code overloads, so a path whose status cannot be read gives false instead of
// throwing.
bool file_exists(const fs::path& path) {
  std::error_code error;
  (void)fs::status(path, error);
  return !error && fs::exists(path, error);
}

// Makes the model just written the one later changes are compared with. The cached hash is reused
// only when it belongs to this revision and no saved hash is pending. While one is pending,
// hashed_value is just a copy of the unset saved_hash: after a load installed at revision 5,
// hashed_revision is 5 too, yet nothing has been hashed.
void remember_saved_hash(OpenDocument& record, const Document& document) {
  // A big project takes a while to hash, and the title has usually hashed
  // this revision already.
  if (record.hashed_revision != document.revision || record.saved_hash_pending) {
    try {
      record.hashed_value = format::project_hash(document.model);
    } catch (const std::bad_alloc&) {
      // The file holds this model all the same: its hash is left for later,
      // as an open leaves it, and the model counts as saved meanwhile.
      record.saved_hash_pending = true;
      // Ties the pending hash to the revision just written, so a later note_project_hash for that
      // same revision can still fill it in.
      note_installed_document(record, document);
      return;
    }
  }
  record.saved_hash = record.hashed_value;
  record.saved_hash_pending = false;
  record.hashed_revision = document.revision;
  record.hash_matches_saved = true;
  // Lets a later undo back to this state be recognised without hashing; see
  // hash_known_without_hashing.
  record.saved_model_state = known_model_state(document);
}

platform::MessageRequest question(const Localizer& localizer, std::string_view title, std::string_view text,
                                  platform::MessageButtons buttons, std::vector<std::string> labels) {
  return {.level = platform::MessageLevel::info,
          .title = tr(localizer, title),
          .text = tr(localizer, text),
          .buttons = buttons,
          .labels = std::move(labels),
          .owned_by_main_window = true};
}

// The chosen path; none when cancelled. A dialog that could not be shown
// is said, not taken for a cancel.
std::optional<fs::path> chosen_path(const platform::FileChoice& choice, const platform::Dialogs& dialogs) {
  // A choice without an error is passed on as it is, empty when the user cancelled. After a
  // failure the caller gets none as well, so both end the command the same way.
  if (choice) return *choice;
  print_error_line("File dialog failed: ", choice.error().message);
  if (dialogs.message_box) {
    dialogs.message_box({.level = platform::MessageLevel::error,
                         .title = "File dialog",
                         .text = choice.error().message,
                         .buttons = platform::MessageButtons::ok,
                         .labels = {},
                         .owned_by_main_window = true});
  }
  return std::nullopt;
}

}  // namespace

// The static is built on the first call, and later calls copy only the pointer. OpenDocument's
// default initialiser comes through here, so making a record does not parse the texts again.
std::shared_ptr<const Localizer> english_localizer() {
  static const std::shared_ptr<const Localizer> shared = std::make_shared<const Localizer>(Localizer::create());
  return shared;
}

// For display and for proposed names: two different paths can give the same text once bad bytes
// are replaced, so compare the paths themselves.
std::string lossy_text(const fs::path& path) { return utf8_with_replacements(path.native()); }

// The variant has two alternatives, so once FileSystemError is ruled out the std::get below finds
// a PackageError. The functions after this one rely on the same order.
std::string project_error_text(const ProjectFileError& error) {
  if (const auto* io = std::get_if<FileSystemError>(&error.detail)) return io->code.message();
  return format::package_error_text(std::get<format::PackageError>(error.detail));
}

std::string project_error_debug(const ProjectFileError& error) {
  if (const auto* io = std::get_if<FileSystemError>(&error.detail)) {
    return "Io { path: \"" + lossy_text(io->path) + "\", code: " + std::to_string(io->code.value()) + ", message: \"" +
           io->code.message() + "\" }";
  }
  return format::package_error_debug(std::get<format::PackageError>(error.detail));
}

// Goes from the specific causes to the general one: file system errors first, then a wrong file
// type, an unsupported format and a too large project. Whatever is left, including container
// errors other than InvalidMagic, is reported as damage.
std::string project_open_failure_text(const Localizer& localizer, const fs::path& path, const ProjectFileError& error) {
  // A path such as "/" or "dir/" has no file name, so the whole path stands in and the sentence
  // still names something.
  const std::string name = path.has_filename() ? lossy_text(path.filename()) : lossy_text(path);
  const auto sentence = [&](std::string_view id, std::optional<std::string> detail = std::nullopt) {
    MessageArguments arguments{{"name", name}};
    if (detail) arguments.set("detail", std::move(*detail));
    return format_message(localizer, id, arguments);
  };
  if (const auto* io = std::get_if<FileSystemError>(&error.detail)) {
    // Comparing with std::errc goes through the portable error conditions, so the platform's own
    // codes match without being listed here.
    if (io->code == std::errc::no_such_file_or_directory) return sentence("file-open-missing");
    if (io->code == std::errc::permission_denied || io->code == std::errc::operation_not_permitted) {
      return sentence("file-open-denied");
    }
    // Memory running out in load_project arrives here too, as not_enough_memory, and the system's
    // message becomes the detail.
    return sentence("file-open-unreadable", io->code.message());
  }
  const format::PackageError& package = std::get<format::PackageError>(error.detail);
  if (const auto* container = std::get_if<format::PackageError::Container>(&package.detail)) {
    if (container->error.kind == format::ContainerErrorKind::InvalidMagic) return sentence("file-open-not-project");
  }
  if (const auto* unsupported = std::get_if<format::PackageError::UnsupportedFormat>(&package.detail)) {
    return sentence("file-open-unsupported", unsupported->format + " " + std::to_string(unsupported->version));
  }
  if (const auto* large = std::get_if<format::PackageError::TooLarge>(&package.detail)) {
    return sentence("file-open-too-large", large->what);
  }
  return sentence("file-open-damaged", format::package_error_text(package));
}

// A memory refusal has two forms: not_enough_memory, which load_project makes from a caught
// allocation failure, and TooLarge, which comes from the package loader's limits.
bool is_memory_refusal(const ProjectFileError& error) {
  if (const auto* io = std::get_if<FileSystemError>(&error.detail)) return io->code == std::errc::not_enough_memory;
  return std::holds_alternative<format::PackageError::TooLarge>(std::get<format::PackageError>(error.detail).detail);
}

// The names are put into the model itself as plain text, so they are saved with the project like
// names the user typed.
ProjectModel new_untitled_document() {
  const Localizer& localizer = *english_localizer();
  ProjectModel model = new_document();
  model.title = tr(localizer, "file-untitled");
  // front() on an empty vector is undefined, hence the check.
  if (!model.objects.empty()) model.objects.front().name = tr(localizer, "file-box");
  return model;
}

namespace {

// A new record for `model`, but for its saved hash.
OpenDocument unhashed_open_document(const ProjectModel& model) {
  OpenDocument record;
  record.recent_projects_file = format::recent_projects_path();
  if (record.recent_projects_file) record.recent_projects = format::read_recent_projects(*record.recent_projects_file);
  record.editor_state = default_editor_state();
  record.editor_state.selection = default_selection_for(model);
  // Copied after the default selection is set. Taken earlier, the two states could differ and a
  // fresh project would count as changed.
  record.saved_editor_state = record.editor_state;
  return record;
}

}  // namespace

// Hashes at once, but no document revision is known yet, so hashed_revision stays empty. Unless
// note_installed_document fills the cache after the install, the first is_unchanged hashes the
// model again.
OpenDocument new_open_document(const ProjectModel& model) {
  OpenDocument record = unhashed_open_document(model);
  record.saved_hash = format::project_hash(model);
  return record;
}

// Gives the record a state and package bytes but no path: the first save asks for a file, and then
// passes these bytes on as the earlier package.
OpenDocument new_package_document(const ProjectModel& model, EditorState state, format::Bytes package_bytes) {
  OpenDocument record = new_open_document(model);
  // Copied here and moved on the next line; the other order would copy a moved-from state.
  record.editor_state = state;
  record.saved_editor_state = std::move(state);
  record.package_bytes = std::move(package_bytes);
  return record;
}

namespace {

// Builds the record beside the open document without touching it, so each early return leaves that
// document as it was. The saved hash is left pending for note_installed_document and
// note_project_hash.
std::expected<LoadedProject, ProjectFileError> read_project(const fs::path& path, const format::PackageLimits& limits) {
  // Anything but a package is refused on its first bytes, not after reading
  // it whole; the package's meshes are read from the file a blob at a time,
  // and the record keeps only what a later save over the file needs.
  auto loaded = format::load_package_file(path, limits);
  if (!loaded) {
    if (const auto* package = std::get_if<format::PackageError>(&loaded.error())) {
      return std::unexpected(ProjectFileError{*package});
    }
    // The loader's error is either a PackageError or a plain error code; the code gets the path
    // added here.
    return std::unexpected(ProjectFileError{FileSystemError{path, std::get<std::error_code>(loaded.error())}});
  }
  LoadWarnings warnings;
  // The count keeps the full number while the lines stop at kShownLoadWarnings: 20 warnings give a
  // count of 20 and 8 lines, from which load_warnings_text works out the 12 left over.
  warnings.count = loaded->package.warnings.size();
  for (std::size_t i = 0; i < std::min(warnings.count, kShownLoadWarnings); ++i) {
    warnings.first_lines.push_back(format::package_warning_text(loaded->package.warnings[i]));
  }
  const ProjectModel* model = &loaded->package.model;
  // The hash that later tells whether anything changed takes a big project
  // a while and is not needed until the model changes: the shell takes it
  // once the window is up.
  OpenDocument record = unhashed_open_document(*model);
  record.saved_hash_pending = true;
  std::error_code error;
  // Resolves links and relative parts, so open_path can compare two paths directly. If the file
  // can no longer be resolved the load is refused, although its contents were read.
  fs::path canonical = fs::canonical(path, error);
  if (error) return std::unexpected(ProjectFileError{FileSystemError{path, error}});
  record.current_path = std::move(canonical);
  EditorState state = std::move(loaded->editor_state);
  // Cleaned before the state is copied to both sides, so dropping a stale selection does not make
  // the project look changed.
  state.selection = sanitize_selection(state.selection, *model);
  record.editor_state = state;
  record.saved_editor_state = std::move(state);
  record.package_bytes = std::move(loaded->earlier);
  // The model moves out only now: `model` points into `loaded` and was needed for the record and
  // the selection above.
  return LoadedProject{std::move(record), std::move(loaded->package.model), std::move(warnings)};
}

}  // namespace

std::expected<LoadedProject, ProjectFileError> load_project(const fs::path& path, const MemorySources& sources) {
  // The package loader refuses what memory cannot hold; the steps around it
  // (the bytes, the hash, the record) may still run out, and that too must
  // leave the open document as it is.
  format::PackageLimits limits;
  if (const std::optional<std::uint64_t> room = memory_room(sources)) {
    // The subtraction is unsigned and would wrap for a small room, hence the zero. With 1 GiB of
    // room the limit is 768 MiB; with 200 MiB it is 0. When the room is unknown the loader's
    // default limit stands.
    limits.machine_bytes = *room > kDriverHeadroom ? *room - kDriverHeadroom : 0;
  }
  // Declared outside the try block so that it is held for the whole read, and given back on each
  // way out, refusals included.
  const HeldAddressSpace driver_room(kDriverHeadroom);
  try {
    return read_project(path, limits);
  } catch (const std::bad_alloc&) {
    return std::unexpected(ProjectFileError{FileSystemError{path, std::make_error_code(std::errc::not_enough_memory)}});
  } catch (const std::length_error&) {
    return std::unexpected(ProjectFileError{FileSystemError{path, std::make_error_code(std::errc::not_enough_memory)}});
  }
}

// Call it once `document` holds the record's model, since it takes the revision and history state
// from there. With a pending hash, hashed_value is no real hash yet; hash_matches_saved alone
// carries the answer until note_project_hash supplies one.
void note_installed_document(OpenDocument& record, const Document& document) {
  if (record.saved_hash_pending) record.saved_hash_revision = document.revision;
  record.hashed_revision = document.revision;
  record.hashed_value = record.saved_hash;
  record.hash_matches_saved = true;
  record.saved_model_state = known_model_state(document);
}

bool hash_known_without_hashing(OpenDocument& record, const Document& document) {
  if (record.hashed_revision == document.revision) return true;
  // Undoing back to the saved state gives a new revision but the same history state: saved at
  // revision 9, edited at 10, undone at 11, the model is known again at 11. The first test is
  // needed because two empty states would compare equal without saying anything about the model.
  if (!record.saved_model_state || known_model_state(document) != record.saved_model_state) return false;
  record.hashed_revision = document.revision;
  record.hashed_value = record.saved_hash;
  record.hash_matches_saved = true;
  return true;
}

// `value` must be the hash of the document at its present revision. If that is the revision the
// saved hash waits for, saved_hash is set first, so the comparison below finds them equal. If the
// model has moved on, from 5 to 6 say, the hash stays pending and the model counts as changed.
void note_project_hash(OpenDocument& record, const Document& document, std::uint64_t value) {
  if (saved_hash_awaited(record, document)) {
    record.saved_hash = value;
    record.saved_hash_pending = false;
  }
  record.hashed_value = value;
  // A saved hash that could not be taken compares unequal to any other model.
  record.hash_matches_saved = !record.saved_hash_pending && value == record.saved_hash;
  record.hashed_revision = document.revision;
}

bool saved_hash_awaited(const OpenDocument& record, const Document& document) {
  return record.saved_hash_pending && record.saved_hash_revision == document.revision;
}

// Only the model's half of the answer is cached; the editor state is compared on each call. If
// hashing runs out of memory the cache stays as it was, so the next call tries again.
bool is_unchanged(OpenDocument& record, const Document& document) {
  if (!hash_known_without_hashing(record, document)) {
    try {
      note_project_hash(record, document, format::project_hash(document.model));
    } catch (const std::bad_alloc&) {
      // With no memory for the hash the model counts as changed: a quit or
      // an open then asks before anything can be lost.
      return false;
    }
  }
  return record.hash_matches_saved && record.editor_state == record.saved_editor_state;
}

std::string window_title(OpenDocument& record, const Document& document) {
  if (record.title_revision != document.revision) {
    // Worked out once per revision. A change to the editor state alone therefore shows in the
    // title only after the next revision or a reset of title_revision.
    record.modified = !is_unchanged(record, document);
    record.title_revision = document.revision;
  }
  std::string name;
  // "/work/lamp.astevarulka" shows as "lamp"; a project without a file falls back to the model's
  // title.
  if (record.current_path && record.current_path->has_stem()) name = lossy_text(record.current_path->stem());
  if (name.empty()) name = document.model.title;
  return tr_with_string(*record.localizer, record.modified ? "file-modified-title" : "file-document-title", "name",
                        name);
}

std::string load_warnings_text(const Localizer& localizer, const LoadWarnings& warnings) {
  if (warnings.count == 0) return {};
  // The localiser takes a 32-bit number, so larger counts stop at UINT32_MAX instead of wrapping
  // to a small one.
  const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX)); };
  std::string text = tr_with_number(localizer, "file-open-warnings", "count", count(warnings.count));
  for (const std::string& line : warnings.first_lines) text += "\n" + line;
  if (warnings.count > warnings.first_lines.size()) {
    text += "\n" + tr_with_number(localizer, "file-open-warnings-more", "count",
                                  count(warnings.count - warnings.first_lines.size()));
  }
  return text;
}

void show_load_warnings(const OpenDocument& record, const LoadWarnings& warnings, const platform::Dialogs& dialogs) {
  if (warnings.count == 0) return;
  const std::string text = load_warnings_text(*record.localizer, warnings);
  // Printed before the dialog check, so the warnings are still told where no message box is
  // available.
  print_error_line("Warning: ", text);
  if (!dialogs.message_box) return;
  dialogs.message_box({.level = platform::MessageLevel::warning,
                       .title = tr(*record.localizer, "file-app-title"),
                       .text = text,
                       .buttons = platform::MessageButtons::ok,
                       .labels = {tr(*record.localizer, "file-ok")},
                       .owned_by_main_window = true});
}

void show_file_error(const OpenDocument& record, std::string_view message_id, const platform::Dialogs& dialogs,
                     std::string_view reason) {
  // Without a message box nothing is shown; the record and the return value of the calling command
  // do not depend on it.
  if (!dialogs.message_box) return;
  std::string text = tr(*record.localizer, message_id);
  if (!reason.empty()) text.append("\n\n").append(reason);
  dialogs.message_box({.level = platform::MessageLevel::error,
                       .title = tr(*record.localizer, "file-error-title"),
                       .text = std::move(text),
                       .buttons = platform::MessageButtons::ok,
                       .labels = {tr(*record.localizer, "file-ok")},
                       .owned_by_main_window = true});
}

// A title can come from a download: it must not choose the folder, replay
// escapes in a later listing, or be longer than a file name may be.
std::string proposed_project_file_name(const Localizer& localizer, std::string_view title) {
  return proposed_file_stem(title, tr(localizer, "file-untitled")) + "." + std::string(kProjectExtension);
}

// Works in two halves. Up to the write, a cancel or failure returns false with the record
// unchanged. After it the file holds the project, so running out of memory for the canonical path,
// the hash or the recent list is absorbed and the save still counts as done.
bool save_project(OpenDocument& record, const Document& document, bool save_as, const platform::Dialogs& dialogs) {
  const Localizer& localizer = *record.localizer;
  fs::path target;
  if (!save_as && record.current_path) {
    target = *record.current_path;
  } else {
    platform::SaveFileRequest request{
        .title = tr(localizer, "file-save-as"),
        .filter = platform::FileFilter{tr(localizer, "file-filter"), {std::string(kProjectExtension)}},
        .file_name = record.current_path ? lossy_text(record.current_path->filename())
                                         : proposed_project_file_name(localizer, document.model.title),
        .folder = std::nullopt};
    if (record.current_path && record.current_path->has_parent_path()) {
      request.folder = record.current_path->parent_path();
    }
    auto chosen = chosen_path(dialogs.save_file(request), dialogs);
    if (!chosen) return false;
    target = *chosen;
    // The dialog saw only the name as typed: for "lamp" it could not ask about "lamp.astevarulka",
    // so the replace question is asked here. A name that already has some other extension is kept.
    if (!target.has_extension()) {
      target += "." + std::string(kProjectExtension);
      if (file_exists(target)) {
        const platform::MessageAnswer answer = dialogs.message_box(
            question(localizer, "file-replace-title", "file-replace-message", platform::MessageButtons::ok_cancel,
                     {tr(localizer, "file-replace"), tr(localizer, "file-cancel")}));
        if (answer != platform::MessageAnswer::ok) return false;
      }
    }
  }

  // Made before the file is written: once it is, running out of memory
  // must not leave the record half as saved.
  EditorState saved_state = record.editor_state;
  std::string failure;
  // Streamed into the file; what it keeps is enough to save over next time.
  // The kept bytes were loaded without error or written here.
  auto package = record.package_bytes
                     ? format::save_package_file(target, document.model, format::ReadEarlier{*record.package_bytes},
                                                 record.editor_state)
                     : format::save_package_file(target, document.model, std::nullopt, record.editor_state);
  if (!package) failure = format::package_file_error_text(package.error());
  if (!failure.empty()) {
    print_error_line("Project save failed: ", failure);
    show_file_error(record, "file-save-error", dialogs);
    return false;
  }
  // The canonical path, as opening gives it: reopening this file is then
  // recognised as the open one, and the recent list holds one form.
  try {
    std::error_code error;
    // Has to follow the write, because canonical() fails for a file that does not exist yet. On an
    // error the path stays as chosen.
    fs::path canonical = fs::canonical(target, error);
    if (!error) target = std::move(canonical);
  } catch (const std::bad_alloc&) {
  }
  record.current_path = std::move(target);
  // These bytes replace the earlier ones and serve the next save in the same way.
  record.package_bytes = std::move(*package);
  remember_saved_hash(record, document);
  record.saved_editor_state = std::move(saved_state);
  // Saving does not raise the revision, so without this reset window_title would go on showing the
  // project as modified.
  record.title_revision.reset();
  try {
    format::push_recent_project(record.recent_projects, record.current_path, record.recent_projects_file);
  } catch (const std::bad_alloc&) {
    // The recent list goes without this file; the project is saved.
  }
  return true;
}

bool confirm_unsaved_changes(OpenDocument& record, const Document& document, const platform::Dialogs& dialogs) {
  if (is_unchanged(record, document)) return true;
  const Localizer& localizer = *record.localizer;
  const platform::MessageAnswer answer = dialogs.message_box(
      question(localizer, "file-unsaved-title", "file-unsaved-message", platform::MessageButtons::yes_no_cancel,
               {tr(localizer, "file-save"), tr(localizer, "file-discard"), tr(localizer, "file-cancel")}));
  switch (answer) {
    // A save that is cancelled or fails returns false, which stops the command that asked and
    // keeps the changes.
    case platform::MessageAnswer::yes: return save_project(record, document, false, dialogs);
    // Discarding changes nothing here: the edits go only when the caller installs another project.
    case platform::MessageAnswer::no: return true;
    default: return false;
  }
}

namespace {

// Standard error gets the technical text and the box the localised sentence. The record is only
// read, so after a failure the current project carries on.
std::optional<LoadedProject> load_or_report(const fs::path& path, const OpenDocument& record,
                                            const platform::Dialogs& dialogs) {
  auto loaded = load_project(path);
  if (loaded) return std::move(*loaded);
  print_error_line("Project open failed: ", project_error_text(loaded.error()));
  show_file_error(record, "file-open-error", dialogs,
                  project_open_failure_text(*record.localizer, path, loaded.error()));
  return std::nullopt;
}

// The loaded project in place of the current one; its saved hash, left for
// later, belongs to the document as installed.
void install_loaded(FileCommandHost& host, LoadedProject loaded) {
  host.install(std::move(loaded.record), std::move(loaded.model));
  note_installed_document(host.record, host.document);
  show_load_warnings(host.record, loaded.warnings, host.dialogs);
}

// Loads before asking about unsaved changes, so a file that cannot be opened costs the user no
// question and no work.
void open_path(FileCommandHost& host, const fs::path& path) {
  auto loaded = load_or_report(path, host.record, host.dialogs);
  if (!loaded) return;
  if (!confirm_unsaved_changes(host.record, host.document, host.dialogs)) return;
  // The question may just have saved over this very file: read it again.
  if (host.record.current_path && loaded->record.current_path &&
      *host.record.current_path == *loaded->record.current_path) {
    auto fresh = load_project(path);
    if (!fresh) {
      show_file_error(host.record, "file-open-error", host.dialogs,
                      project_open_failure_text(*host.record.localizer, path, fresh.error()));
      return;
    }
    loaded = std::move(*fresh);
  }
  install_loaded(host, std::move(*loaded));
}

}  // namespace

void handle_file_command(FileCommandHost& host, const FileCommand& command) {
  OpenDocument& record = host.record;
  // Refers into the record, whose contents an install replaces; no case below uses it after
  // installing.
  const Localizer& localizer = *record.localizer;
  switch (command.kind) {
    case FileCommandKind::New: {
      if (!confirm_unsaved_changes(record, host.document, host.dialogs)) return;
      ProjectModel model = new_untitled_document();
      // Taken from the model before the model is moved into install on the next line.
      OpenDocument fresh = new_open_document(model);
      host.install(std::move(fresh), std::move(model));
      return;
    }
    case FileCommandKind::Open: {
      platform::OpenFileRequest request{
          .title = tr(localizer, "file-open"),
          .filter = platform::FileFilter{tr(localizer, "file-filter"), {std::string(kProjectExtension)}},
          .folder = std::nullopt};
      auto chosen = chosen_path(host.dialogs.open_file(request), host.dialogs);
      if (chosen) open_path(host, *chosen);
      return;
    }
    case FileCommandKind::OpenPath: open_path(host, command.path); return;
    case FileCommandKind::ClearRecent:
      record.recent_projects.clear();
      // Writes the emptied list out, so the old entries do not come back when the next record
      // reads the file.
      format::save_recent_projects(record.recent_projects_file, record.recent_projects);
      return;
    case FileCommandKind::Save:
    case FileCommandKind::SaveAs:
      // A failed save has shown its box and told standard error; a cancelled
      // one is no failure. Either way the command has nothing left to do.
      (void)save_project(record, host.document, command.kind == FileCommandKind::SaveAs, host.dialogs);
      return;
    case FileCommandKind::Revert: {
      if (!record.current_path) return;
      // Read before the question, so an unreadable file leaves the edits alone. Unlike open_path
      // there is no second read, because this question cannot save over the file.
      auto loaded = load_or_report(*record.current_path, record, host.dialogs);
      if (!loaded) return;
      const platform::MessageAnswer answer = host.dialogs.message_box(
          question(localizer, "file-revert-title", "file-revert-message", platform::MessageButtons::ok_cancel,
                   {tr(localizer, "file-revert-confirm"), tr(localizer, "file-cancel")}));
      if (answer != platform::MessageAnswer::ok) return;
      install_loaded(host, std::move(*loaded));
      return;
    }
    case FileCommandKind::Close:
    case FileCommandKind::Quit:
      // Does not ask through a message box: with unsaved changes it only raises the flag, and the
      // program goes on running until the confirmation is dealt with elsewhere.
      if (is_unchanged(record, host.document)) {
        host.exit();
      } else {
        record.close_confirmation_open = true;
      }
      return;
  }
}

}  // namespace rulka::app
