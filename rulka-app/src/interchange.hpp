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
#include <vector>

#include "rulka/core/document/document.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/platform/dialogs.hpp"

namespace rulka::app {

// SVG files and reference pictures: at most 32 MiB.
inline constexpr std::uint64_t kImportFileLimit = 33'554'432;

enum class ImportReadError : std::uint8_t { unreadable, too_large };

// Reads at most one byte more than the limit, so a larger file is refused
// without reading it whole.
std::expected<std::vector<std::uint8_t>, ImportReadError> read_import_file(const std::filesystem::path& path);

// Writes through the atomic writer.
std::expected<void, std::error_code> write_bytes_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes);

// An error-icon box with one OK button and no owner window.
void show_error_dialog(const Localizer& localizer, std::string_view title_id, std::string_view message_id,
                       const platform::Dialogs& dialogs);

// Checks that the bytes decode as a picture, then commits them as the
// document's reference image (one undo step). The error is a display text.
std::expected<void, std::string> set_reference_image_from_file(Document& document, const Localizer& localizer,
                                                               std::string display_name,
                                                               std::vector<std::uint8_t> bytes);

// The file dialog for a reference picture, then the steps above; any
// failure shows "preferences-image-error".
void import_reference_image(Document& document, const Localizer& interface_localizer, const platform::Dialogs& dialogs);

}  // namespace rulka::app
