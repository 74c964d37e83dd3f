#include "rulka/base/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace rulka {
namespace {

std::atomic<std::uint64_t> temp_counter{0};

std::error_code last_error() { return {errno, std::generic_category()}; }

void discard(const std::filesystem::path& temp) {
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
}

}  // namespace

std::string next_atomic_temp_name() {
  const std::uint64_t n = temp_counter.fetch_add(1);
  return ".rulka-save-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::span<const std::uint8_t> bytes) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::filesystem::path temp = folder / next_atomic_temp_name();

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  // A replaced file keeps its permissions.
  struct stat existing{};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    (void)::fchmod(fd, existing.st_mode & 07777);
  }

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto err = last_error();
      ::close(fd);
      discard(temp);
      return std::unexpected(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const auto err = last_error();
    ::close(fd);
    discard(temp);
    return std::unexpected(err);
  }
  if (::close(fd) != 0) {
    const auto err = last_error();
    discard(temp);
    return std::unexpected(err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const auto err = last_error();
    discard(temp);
    return std::unexpected(err);
  }
  // Make the rename itself durable; a failure here cannot undo the write.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view text) {
  return write_file_atomically(
      target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error));
  return std::move(buffer).str();
}

}  // namespace rulka
