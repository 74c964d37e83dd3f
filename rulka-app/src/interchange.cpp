/*
 * Moves files in and out of the program: it asks for a path, reads or writes the bytes, runs the
 * format code between them and shows a box when a step fails. Changes to the project go in as
 * requests that are pushed on the session and then committed. Exports build their content in
 * memory before they write it. The SVG import is split, with a read that runs beside the window
 * and a report that later shares its result through one pointer. Only the viewport picture leaves
 * export_model as a path, which run_export_request then renders and saves.
 */
#include "interchange.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "documents.hpp"
#include "error_output.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/base/utf8.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/format/export/export_file.hpp"
#include "rulka/format/export/glb.hpp"
#include "rulka/format/export/obj.hpp"
#include "rulka/format/export/stl.hpp"
#include "rulka/format/export/usdz.hpp"
#include "rulka/format/export/vertex_obj.hpp"
#include "rulka/format/svg/document.hpp"
#include "rulka/render/environment/environment.hpp"
#include "rulka/render/viewport/studio_png.hpp"
#include "rulka/ui/base/reference_image.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/shell/menus.hpp"

namespace rulka::app {

std::expected<std::vector<std::uint8_t>, ImportReadError> read_import_file(const std::filesystem::path& path) {
  // Without blocking: a FIFO named like a picture would hold the window
  // until another program wrote to it. Only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ImportReadError::unreadable);
  // Closes the descriptor on every way out, the early error returns included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks about the open descriptor rather than the path, so the file that is checked is the one
  // that is read even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return std::unexpected(ImportReadError::unreadable);
  if (!S_ISREG(info.st_mode)) return std::unexpected(ImportReadError::not_a_regular_file);
  // A regular file's size is known: a larger one is refused unread.
  if (static_cast<std::uint64_t>(info.st_size) > kImportFileLimit) return std::unexpected(ImportReadError::too_large);
  // The spare byte lets the end of the file show without growing the buffer: for 100 bytes, the
  // first read can fill 100 of 101 and the next returns 0. It also keeps the buffer from being
  // empty for a size of 0, which doubling could never enlarge.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t used = 0;
  // Never more than the limit and one byte, whatever the file claims.
  while (used <= kImportFileLimit) {
    // Reached when the file holds more than its reported size. The buffer is never full at the
    // read below, which matters because a read of no bytes returns 0 and would pass for the end of
    // the file.
    if (used == bytes.size()) bytes.resize(std::min<std::size_t>(bytes.size() * 2, kImportFileLimit + 1));
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      // A signal arrived before any data; nothing was lost, so the read is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(ImportReadError::unreadable);
    }
    if (n == 0) break;
    // A read may return fewer bytes than asked for, so only a 0 ends the loop.
    used += static_cast<std::size_t>(n);
  }
  // Having the one byte past the limit is what tells a file that is too long from one that fits
  // exactly.
  if (used > kImportFileLimit) return std::unexpected(ImportReadError::too_large);
  // Cuts off the spare byte and any unused room from doubling.
  bytes.resize(used);
  return bytes;
}

std::expected<void, std::error_code> write_bytes_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes) {
  return write_file_atomically(path, bytes);
}

namespace {

// A dialog that could not be shown is said, never taken for a cancel.
std::optional<std::filesystem::path> chosen_or_report(const platform::FileChoice& choice, const Localizer& localizer,
                                                      std::string_view title_id, const platform::Dialogs& dialogs) {
  // The choice has two layers: an error when the dialog failed, and inside it an optional that is
  // empty when the user cancelled. Callers receive an empty result for both and can simply stop,
  // since the failure has been reported by then.
  if (choice) return *choice;
  // Printed first, so the failure leaves a trace even when there is no message box to show.
  print_error_line("File dialog failed: ", choice.error().message);
  if (dialogs.message_box) {
    dialogs.message_box({.level = platform::MessageLevel::error,
                         .title = tr(localizer, title_id),
                         .text = choice.error().message,
                         .buttons = platform::MessageButtons::ok,
                         .labels = {},
                         .owned_by_main_window = false});
  }
  return std::nullopt;
}

void show_export_error(const Localizer& localizer, const format::ExportError& error, const platform::Dialogs& dialogs) {
  show_error_dialog(localizer, "export-title", format::export_error_message_id(error.kind), dialogs);
}

struct SingleFileExport {
  const char* title_id;
  // Also the end of the filter's message id: "glb" looks up "export-file-glb", so a new extension
  // needs a text of that name.
  const char* extension;
  // Follows the proposed stem and brings its own dot: a stem of "chair" becomes
  // "chair_vertex_colors.obj".
  const char* suffix;
};

// GLB is the fallback here and in the switch of export_model that picks the writer. A new format
// has to be added to both, or the dialog offers one format while another is written.
SingleFileExport single_file_export(InterchangeRequest request) {
  switch (request) {
    case InterchangeRequest::obj_vertex_colors: return {"export-obj-colors", "obj", "_vertex_colors.obj"};
    case InterchangeRequest::usdz: return {"export-usdz", "usdz", ".usdz"};
    case InterchangeRequest::stl: return {"export-stl", "stl", ".stl"};
    default: return {"export-glb", "glb", ".glb"};
  }
}

}  // namespace

std::expected<void, std::error_code> write_export_files(
    const std::filesystem::path& folder, std::span<const std::pair<std::string, std::vector<std::uint8_t>>> files) {
  std::error_code error;
  // Makes missing parent folders too; a folder that is already there is no error.
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(error);
  // Goes from back to front, so the first file is written last. When a later entry fails, the
  // first has not been touched, but entries already written stay on disk: nothing is rolled back.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (auto written = write_file_atomically(folder / it->first, it->second); !written) {
      return std::unexpected(written.error());
    }
  }
  return {};
}

std::optional<ChosenSvgFile> choose_svg_file(const platform::Dialogs& dialogs) {
  const Localizer& localizer = *english_localizer();
  auto chosen = chosen_or_report(dialogs.open_file({.title = tr(localizer, "svg-import"),
                                                    .filter = platform::FileFilter{tr(localizer, "svg-file"), {"svg"}},
                                                    .folder = std::nullopt}),
                                 localizer, "svg-import", dialogs);
  // Needs no box here: a cancel wants none, and a failed dialog has been reported already.
  if (!chosen) return std::nullopt;
  auto bytes = read_import_file(*chosen);
  if (!bytes) {
    // Only the size limit has its own text; an unreadable file and one that is not a regular file
    // share the other.
    show_error_dialog(localizer, "svg-import",
                      bytes.error() == ImportReadError::too_large ? "svg-error-size" : "svg-error-document", dialogs);
    return std::nullopt;
  }
  // For "logo.final.svg" the name is the whole of it and the stem is "logo.final". Both are text
  // for display and naming; the path itself is not needed again, as the bytes travel along.
  return ChosenSvgFile{.file_name = chosen->has_filename() ? lossy_text(chosen->filename()) : std::string(),
                       .file_stem = chosen->has_stem() ? lossy_text(chosen->stem()) : std::string(),
                       .contents = std::move(*bytes)};
}

namespace {

// One bullet line per warning; the watertight and small ones say how many
// shapes they cost, the complex one names a shape.
std::string svg_warning_lines(const Localizer& localizer, std::span<const format::SvgWarning> warnings,
                              const format::SvgDroppedShapes& dropped) {
  // The message takes a 32-bit number, so a larger count stops at the top instead of wrapping
  // round to a small one.
  const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(std::min<std::size_t>(n, 4294967295u)); };
  std::string text;
  for (const format::SvgWarning warning : warnings) {
    const std::string_view id = format::svg_warning_message_id(warning);
    std::string line;
    switch (warning) {
      case format::SvgWarning::Watertight:
        line = tr_with_number(localizer, id, "count", count(dropped.watertight));
        break;
      case format::SvgWarning::Small: line = tr_with_number(localizer, id, "count", count(dropped.small)); break;
      case format::SvgWarning::Complex: line = tr_with_string(localizer, id, "name", dropped.complex_shape); break;
      default: line = tr(localizer, id); break;
    }
    // Each line brings its own leading line break, so the result can be appended straight to a
    // first line and is empty when there are no warnings.
    text += "\n\u2022 " + line;
  }
  return text;
}

void show_svg_box(const platform::Dialogs& dialogs, const Localizer& localizer, platform::MessageLevel level,
                  std::string text) {
  if (!dialogs.message_box) return;
  dialogs.message_box({.level = level,
                       .title = tr(localizer, "svg-import"),
                       .text = std::move(text),
                       .buttons = platform::MessageButtons::ok,
                       .labels = {},
                       .owned_by_main_window = false});
}

using SvgParsed = std::expected<format::SvgImport, format::SvgImportFailure>;

// Back on the main thread: the box saying why nothing came in, or what the
// shapes that came in left out.
void report_parsed_svg(const SvgParsed& parsed, const std::optional<std::string>& refusal,
                       const platform::Dialogs& dialogs) {
  const Localizer& localizer = *english_localizer();
  // The outcomes are tried in order: a failed read, a refused commit, then warnings. A successful
  // import without warnings opens no box.
  if (!parsed) {
    const format::SvgImportFailure& failure = parsed.error();
    const std::string_view id = format::svg_import_error_message_id(failure.error);
    std::string text = failure.error == format::SvgImportError::Complex
                           ? tr_with_string(localizer, id, "name", failure.dropped.complex_shape)
                           : tr(localizer, id);
    // The refused shape is named in the first line already.
    std::vector<format::SvgWarning> warnings = failure.warnings;
    // With exactly one complex shape dropped, its warning would only repeat the first line. With
    // two or more the warning stays.
    if (failure.error == format::SvgImportError::Complex && failure.dropped.complex == 1) {
      std::erase(warnings, format::SvgWarning::Complex);
    }
    show_svg_box(dialogs, localizer, platform::MessageLevel::error,
                 std::move(text) + svg_warning_lines(localizer, warnings, failure.dropped));
    return;
  }
  // Comes before the warnings: what the read left out is of no interest when the shapes were not
  // taken in.
  if (refusal) {
    // A refusal that says why (shapes past the project's limits) says it in
    // the box too.
    show_svg_box(dialogs, localizer, platform::MessageLevel::error, *refusal);
    return;
  }
  if (!parsed->warnings.empty()) {
    show_svg_box(dialogs, localizer, platform::MessageLevel::warning,
                 tr(localizer, "svg-warnings") + svg_warning_lines(localizer, parsed->warnings, parsed->dropped));
  }
}

}  // namespace

// A few KB of SVG can cost seconds of fill work: the read runs beside the
// window as a long edit, with its progress and Cancel; the commit step that
// finds it done commits the shapes and the box says how it went.
void import_svg(ui::UiState& ui, const ui::SvgImportRequest& request, const platform::Dialogs& dialogs) {
  // The closures below can outlive this call and its request, so they share ownership of one copy
  // of the bytes instead of referring to the request.
  const auto contents = std::make_shared<const std::vector<std::uint8_t>>(request.contents);
  const format::SvgImportOptions options{.curve_quality = request.curve_quality,
                                         .width = request.width,
                                         .depth = request.depth,
                                         .combine = request.combine_paths};
  // Written by the read on the helper, read by the report once it is joined.
  const auto parsed = std::make_shared<SvgParsed>(std::unexpected(format::SvgImportFailure{}));
  // Carries both halves of the job. `read` fills *parsed and `report` looks at the same object, so
  // the failure or the warnings need no other way back. The dialogs are captured by copy, which
  // frees the report from the caller's reference.
  ui.session.requests.push(ui::request::ImportSvgBeside{
      .command = tr(ui.localizer, "svg-import"),
      .read = [contents, options, parsed, stem = request.file_stem,
               combine = request.combine_paths]() -> std::optional<ui::request::ImportSvgShapes> {
        *parsed = format::parse_svg_document(*contents, options);
        // An empty result means there are no shapes to commit; the reason stays in *parsed for the
        // report.
        if (!*parsed) return std::nullopt;
        // Takes a copy of the solids, leaving *parsed whole for the report.
        return ui::request::ImportSvgShapes{(*parsed)->solids, stem, combine};
      },
      .report = [parsed, dialogs](
                    const std::optional<std::string>& refusal) { report_parsed_svg(*parsed, refusal, dialogs); }});
  (void)ui::commit_requests(ui);
}

// A returned path means the viewport picture still has to be rendered and saved there. The other
// formats are written here and return nothing, whether they succeeded, failed or were cancelled.
// `kept` may be null, and it is set only after a successful write.
std::optional<std::filesystem::path> export_model(const Document& document, InterchangeRequest request,
                                                  const platform::Dialogs& dialogs, format::PaintDetail* kept) {
  const Localizer& localizer = *english_localizer();
  const ProjectModel& model = document.model;
  if (request == InterchangeRequest::viewport_png) {
    auto chosen =
        chosen_or_report(dialogs.save_file({.title = tr(localizer, "export-viewport-png"),
                                            .filter = platform::FileFilter{tr(localizer, "export-file-png"), {"png"}},
                                            .file_name = "AstevaRulkaViewport.png",
                                            .folder = std::nullopt}),
                         localizer, "export-viewport-png", dialogs);
    return chosen;
  }
  // Turns away the import and any value above 6, which the default branches further down would
  // otherwise export as GLB.
  if (request == InterchangeRequest::import_svg || static_cast<std::uint8_t>(request) > 6) {
    return std::nullopt;
  }
  const std::string base = format::export_object_name(model, document.selection, request == InterchangeRequest::stl);
  const std::string unit_label(format::project_unit_label(model.project_unit));

  // This format yields a list of files, so the user picks a folder instead of a file name.
  if (request == InterchangeRequest::obj_textured) {
    auto chosen =
        chosen_or_report(dialogs.choose_folder({.title = tr(localizer, "export-obj-texture"), .folder = std::nullopt}),
                         localizer, "export-obj-texture", dialogs);
    if (!chosen) return std::nullopt;
    // The content is made before the folder is, so a failed export leaves no empty folder behind.
    auto files = format::write_obj_textured(model, base, 1.0f, unit_label);
    if (!files) {
      show_export_error(localizer, files.error(), dialogs);
      return std::nullopt;
    }
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> named;
    // Only names and bytes are moved out; the entries themselves remain, and the paint detail of
    // the first is read after the write.
    for (format::ExportFile& file : *files) named.emplace_back(std::move(file.name), std::move(file.bytes));
    // The files go into a subfolder with a fixed name, so a second export to the same place meets
    // the files of the first.
    if (!write_export_files(*chosen / "AstevaRulkaOBJ", named)) {
      show_error_dialog(localizer, "export-title", "export-error-write", dialogs);
    } else if (kept && !files->empty()) {
      *kept = files->front().paint_detail;
    }
    return std::nullopt;
  }

  const SingleFileExport kind = single_file_export(request);
  auto chosen = chosen_or_report(
      dialogs.save_file({.title = tr(localizer, kind.title_id),
                         .filter = platform::FileFilter{tr(localizer, std::string("export-file-") + kind.extension),
                                                        {kind.extension}},
                         .file_name = proposed_file_stem(base, "model") + kind.suffix,
                         .folder = std::nullopt}),
      localizer, kind.title_id, dialogs);
  if (!chosen) return std::nullopt;
  const std::filesystem::path& path = *chosen;
  // The writer names its content after the name the user typed.
  const std::string stem = path.has_stem() ? lossy_text(path.stem()) : std::string();
  std::expected<format::ExportFile, format::ExportError> file;
  // The unit travels in different ways: both OBJ writers get 1.0 and the unit's label, USDZ and
  // GLB get metres per unit, and STL gets millimetres per unit. Swapping the two factors would
  // make a model 1000 times too large or too small.
  switch (request) {
    case InterchangeRequest::obj_vertex_colors:
      file = format::write_obj_vertex_colors(model, stem, 1.0f, unit_label);
      break;
    case InterchangeRequest::usdz:
      file = format::write_usdz(model, stem, format::metres_per_unit(model.project_unit));
      break;
    case InterchangeRequest::stl:
      file = format::write_stl(model, stem, format::millimetres_per_unit(model.project_unit));
      break;
    default:
      file = format::write_glb(model, stem, format::metres_per_unit(model.project_unit),
                               format::GlbTexts{tr(localizer, "export-all-items"), tr(localizer, "export-pivot"),
                                                tr(localizer, "export-paint")});
      break;
  }
  // Nothing has been written at this point, so a file already at the chosen path keeps its
  // content.
  if (!file) {
    show_export_error(localizer, file.error(), dialogs);
    return std::nullopt;
  }
  // Exactly the chosen path: no extension is added.
  if (!write_bytes_file(path, file->bytes)) {
    show_error_dialog(localizer, "export-title", "export-error-write", dialogs);
  } else if (kept) {
    *kept = file->paint_detail;
  }
  return std::nullopt;
}

void save_viewport_png(const std::filesystem::path& path, const std::optional<RgbaImage>& image,
                       const platform::Dialogs& dialogs) {
  const Localizer& localizer = *english_localizer();
  // Covers a missing renderer as well as a failed render, because run_export_request passes an
  // empty image for both.
  if (!image) {
    show_error_dialog(localizer, "export-title", "export-error-png", dialogs);
    return;
  }
  // Encoded in full before the file is opened for writing, so an encoding error leaves the chosen
  // path alone.
  auto bytes = format::export_viewport_png(image->pixels);
  if (!bytes) {
    show_export_error(localizer, bytes.error(), dialogs);
    return;
  }
  if (!write_bytes_file(path, *bytes)) show_error_dialog(localizer, "export-title", "export-error-write", dialogs);
}

std::optional<RgbaImage> render_viewport_image(render::ViewportRenderer& renderer) {
  auto pixels = render::render_png_image(renderer);
  if (!pixels) return std::nullopt;
  // The pixels come back without their size, so these two constants must be the ones the render
  // call draws with.
  return RgbaImage{render::kPngRenderWidth, render::kPngRenderHeight, std::move(*pixels)};
}

std::optional<std::string_view> run_export_request(const Document& document, InterchangeRequest request,
                                                   render::ViewportRenderer* renderer,
                                                   const platform::Dialogs& dialogs) {
  // Starts as full because export_model leaves it alone on a cancel or a failure; the message id
  // returned is then the one for full detail.
  format::PaintDetail kept = format::PaintDetail::full;
  const auto path = export_model(document, request, dialogs, &kept);
  // No path means export_model has finished the request itself, one way or another.
  if (!path) return format::paint_detail_message_id(kept);
  // A null renderer is allowed: it ends in the picture's error box instead of a call through the
  // pointer.
  save_viewport_png(*path, renderer ? render_viewport_image(*renderer) : std::nullopt, dialogs);
  return std::nullopt;
}

void show_error_dialog(const Localizer& localizer, std::string_view title_id, std::string_view message_id,
                       const platform::Dialogs& dialogs) {
  if (!dialogs.message_box) return;
  dialogs.message_box({.level = platform::MessageLevel::error,
                       .title = tr(localizer, title_id),
                       .text = tr(localizer, message_id),
                       .buttons = platform::MessageButtons::ok,
                       .labels = {},
                       .owned_by_main_window = false});
}

std::expected<void, std::string> set_reference_image_from_file(ui::UiState& ui, const Localizer& localizer,
                                                               std::string display_name,
                                                               std::vector<std::uint8_t> bytes) {
  // Decoding serves only as a check here. The overlay stores the bytes as they were read, so an
  // image that cannot be decoded has to be turned away before the edit.
  if (!ui::decode_reference_image(bytes)) return std::unexpected(tr(localizer, "preferences-image-error"));
  ReferenceImageOverlay overlay = new_reference_image_overlay(std::move(display_name), std::move(bytes));
  ui.session.requests.push(ui::request::Edit{DocumentEdit{edit::SetReferenceImage{std::move(overlay)}}});
  // The push only queues the edit. Whether it was accepted is known after the commit, so the
  // refusal count is read from there.
  if (ui::commit_requests(ui).refused != 0) {
    return std::unexpected(std::string("the reference image could not be set"));
  }
  return {};
}

// Two localizers are in play: the dialog and the boxes use the English one, while
// interface_localizer only words the error of set_reference_image_from_file, which is reduced to a
// yes or no here.
void import_reference_image(ui::UiState& ui, const Localizer& interface_localizer, const platform::Dialogs& dialogs) {
  const Localizer& localizer = *english_localizer();
  auto chosen = dialogs.open_file({.title = tr(localizer, "preferences-import"),
                                   .filter = platform::FileFilter{tr(localizer, "preferences-images"),
                                                                  {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif"}},
                                   .folder = std::nullopt});
  if (!chosen) {
    show_error_dialog(localizer, "preferences-reference", "preferences-image-error", dialogs);
    return;
  }
  // The outer check was for a dialog that failed; an empty inner value is a cancel and ends
  // without a box.
  if (!*chosen) return;
  const std::filesystem::path& path = **chosen;
  auto bytes = read_import_file(path);
  // The && keeps *bytes from being touched when the read failed. A failed read, a failed decode
  // and a refused edit all end in the same box.
  const bool ok =
      bytes && set_reference_image_from_file(ui, interface_localizer, lossy_text(path.filename()), std::move(*bytes));
  if (!ok) show_error_dialog(localizer, "preferences-reference", "preferences-image-error", dialogs);
}

bool import_hdr_request(ui::UiState& ui, const ui::HdrImportRequest& request, const platform::Dialogs& dialogs) {
  // Returns false on both ways out, so a failing step can report and leave in one statement. The
  // reason goes to standard error, while the box shows the text that came with the request.
  const auto fail = [&](std::string_view why) {
    print_error_line("HDR import failed: ", why);
    if (!dialogs.message_box) return false;
    dialogs.message_box({.level = platform::MessageLevel::error,
                         .title = request.title,
                         .text = request.error_text,
                         .buttons = platform::MessageButtons::ok,
                         .labels = {},
                         .owned_by_main_window = false});
    return false;
  };
  const platform::FileChoice chosen = dialogs.open_file(
      {.title = request.title, .filter = platform::FileFilter{request.filter_name, {"hdr"}}, .folder = std::nullopt});
  if (!chosen) return fail(chosen.error().message);
  // A cancel returns false like a failure, but without a message.
  if (!*chosen) return false;
  // The import has to come first, since the name it returns is what the environment request refers
  // to.
  const std::expected<std::string, std::error_code> name = render::import_hdr_environment(**chosen);
  if (!name) return fail(name.error().message());
  ui.session.requests.push(ui::request::SetEnvironment{*name});
  // A refusal is on the status line; the file is imported either way.
  (void)ui::commit_requests(ui);
  // Listed anew after the import, so the new file can appear among the choices without a restart.
  refresh_environment_list(ui);
  return true;
}

void refresh_environment_list(ui::UiState& ui) { ui::set_environment_list(ui, render::list_user_environments()); }

}  // namespace rulka::app
