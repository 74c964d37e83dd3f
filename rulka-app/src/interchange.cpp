#include "interchange.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "documents.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/ui/reference_image.hpp"

namespace rulka::app {

std::expected<std::vector<std::uint8_t>, ImportReadError> read_import_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ImportReadError::unreadable);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(ImportReadError::unreadable);
  // A regular file's size is known: a larger one is refused unread.
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kImportFileLimit) {
    return std::unexpected(ImportReadError::too_large);
  }
  std::vector<std::uint8_t> bytes(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1
                                                        : std::size_t{1} << 16);
  std::size_t used = 0;
  // Never more than the limit and one byte, whatever the file claims.
  while (used <= kImportFileLimit) {
    if (used == bytes.size()) bytes.resize(std::min<std::size_t>(bytes.size() * 2, kImportFileLimit + 1));
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ImportReadError::unreadable);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > kImportFileLimit) return std::unexpected(ImportReadError::too_large);
  bytes.resize(used);
  return bytes;
}

std::expected<void, std::error_code> write_bytes_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes) {
  return write_file_atomically(path, bytes);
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

std::expected<void, std::string> set_reference_image_from_file(Document& document, const Localizer& localizer,
                                                               std::string display_name,
                                                               std::vector<std::uint8_t> bytes) {
  if (!ui::decode_reference_image(bytes)) return std::unexpected(tr(localizer, "preferences-image-error"));
  ReferenceImageOverlay overlay = new_reference_image_overlay(std::move(display_name), std::move(bytes));
  auto committed = commit_standalone_edit(document, edit::SetReferenceImage{std::move(overlay)});
  if (!committed) return std::unexpected(std::string("the reference image could not be set"));
  return {};
}

void import_reference_image(Document& document, const Localizer& interface_localizer,
                            const platform::Dialogs& dialogs) {
  const Localizer& localizer = *english_localizer();
  auto chosen = dialogs.open_file({.title = tr(localizer, "preferences-import"),
                                   .filter = platform::FileFilter{tr(localizer, "preferences-images"),
                                                                  {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif"}},
                                   .folder = std::nullopt});
  if (!chosen) {
    show_error_dialog(localizer, "preferences-reference", "preferences-image-error", dialogs);
    return;
  }
  if (!*chosen) return;
  const std::filesystem::path& path = **chosen;
  auto bytes = read_import_file(path);
  const bool ok = bytes && set_reference_image_from_file(document, interface_localizer, lossy_text(path.filename()),
                                                         std::move(*bytes));
  if (!ok) show_error_dialog(localizer, "preferences-reference", "preferences-image-error", dialogs);
}

}  // namespace rulka::app
