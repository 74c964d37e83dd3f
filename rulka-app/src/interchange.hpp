#pragma once
// Imports and exports through native dialogs: reading a chosen file with a
// size limit, reference pictures, and writing export files. Failures are
// shown in message boxes with fixed texts; the underlying error never is.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "rulka/core/document/document.hpp"
#include "rulka/format/export/export_file.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/platform/dialogs.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::app {

// SVG files and reference pictures: at most 32 MiB.
inline constexpr std::uint64_t kImportFileLimit = 33'554'432;

enum class ImportReadError : std::uint8_t { unreadable, too_large, not_a_regular_file };

// Reads at most one byte more than the limit, so a larger file is refused
// without reading it whole.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ImportReadError> read_import_file(
    const std::filesystem::path& path);

// Writes through the atomic writer.
[[nodiscard]] std::expected<void, std::error_code> write_bytes_file(const std::filesystem::path& path,
                                                                    std::span<const std::uint8_t> bytes);

// The interface's import and export requests.
using ui::InterchangeRequest;

// An SVG file chosen for import: its name, stem and bytes (at most 32 MiB).
struct ChosenSvgFile {
  std::string file_name;
  std::string file_stem;
  std::vector<std::uint8_t> contents;
};
// The file dialog and the read; a failure shows its box and gives none.
[[nodiscard]] std::optional<ChosenSvgFile> choose_svg_file(const platform::Dialogs& dialogs);

// Starts a confirmed SVG import as a long edit (ui/commit/long_edit.hpp):
// the parse runs on a helper thread with progress and Cancel; the commit
// step that finds it done commits its shapes as one step, or shows the
// failure, and shows the warnings, in boxes.
void import_svg(ui::UiState& ui, const ui::SvgImportRequest& request, const platform::Dialogs& dialogs);

// Model exports (1 to 5) run whole here: the dialog, the writer, the files,
// and an error box on failure. The viewport PNG (6) returns the chosen path:
// the frame renders the picture and hands it to `save_viewport_png`.
// Request 0 (an SVG file) belongs to the SVG import and returns nothing here.
// `kept`, when given, is set to the paint detail of the files it wrote.
[[nodiscard]] std::optional<std::filesystem::path> export_model(const Document& document, InterchangeRequest request,
                                                                const platform::Dialogs& dialogs,
                                                                format::PaintDetail* kept = nullptr);

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
// Encodes and writes the rendered viewport picture; none: the render failed.
void save_viewport_png(const std::filesystem::path& path, const std::optional<RgbaImage>& image,
                       const platform::Dialogs& dialogs);

// The studio view of the renderer's scene at 1600 x 1200, top row first;
// none when the GL work failed. Needs the renderer's GL context current.
std::optional<RgbaImage> render_viewport_image(render::ViewportRenderer& renderer);

// One export request as the frame runs it: `export_model`, and for the
// viewport PNG the render (none without a renderer, which the error box
// says) and `save_viewport_png`. Main thread, GL context current. The
// message id for the status line when the files kept less paint detail.
[[nodiscard]] std::optional<std::string_view> run_export_request(const Document& document, InterchangeRequest request,
                                                                 render::ViewportRenderer* renderer,
                                                                 const platform::Dialogs& dialogs);

// Creates `folder` and writes the files into it last to first (the OBJ
// bundle: the texture, then the MTL, the OBJ last), stopping at the first
// failure.
[[nodiscard]] std::expected<void, std::error_code> write_export_files(
    const std::filesystem::path& folder, std::span<const std::pair<std::string, std::vector<std::uint8_t>>> files);

// An error-icon box with one OK button and no owner window.
void show_error_dialog(const Localizer& localizer, std::string_view title_id, std::string_view message_id,
                       const platform::Dialogs& dialogs);

// Checks that the bytes decode as a picture, then commits them as the
// document's reference image (one undo step). The error is a display text.
[[nodiscard]] std::expected<void, std::string> set_reference_image_from_file(ui::UiState& ui,
                                                                             const Localizer& localizer,
                                                                             std::string display_name,
                                                                             std::vector<std::uint8_t> bytes);

// The file dialog for a reference picture, then the steps above; any
// failure shows "preferences-image-error".
void import_reference_image(ui::UiState& ui, const Localizer& interface_localizer, const platform::Dialogs& dialogs);

// The HDR environment import the interface asked for: a file dialog with the
// request's title and one filter (".hdr"), the file copied into the user's
// environments, then made the document's environment (one undo step) and
// the environment list read again. Any failure (also a dialog that cannot
// be shown) is one error box with the request's title and error text; the
// list and the document stay as they were. True when an environment was
// imported.
[[nodiscard]] bool import_hdr_request(ui::UiState& ui, const ui::HdrImportRequest& request,
                                      const platform::Dialogs& dialogs);

// The user's environments handed to the interface (start-up, a new document).
void refresh_environment_list(ui::UiState& ui);

}  // namespace rulka::app
