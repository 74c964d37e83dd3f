#include "rulka/base/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>
#include <thread>

#include "rulka/base/random.hpp"

namespace rulka {
namespace {

constexpr std::string_view kTempPrefix = ".rulka-save-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr int kMaxLinkHops = 40;
// Older versions named temporaries ".rulka-save-<pid>-<counter>.tmp" and did
// not lock them; one that old is taken for the leftover of a dead save.
constexpr std::time_t kLegacyTempAge = 10 * 60;
// A streamed write gathers this much before each write to the file, and asks
// the storage to start writing out every time this much more is complete.
constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;
constexpr std::uint64_t kWriteBehindBytes = std::uint64_t{8} << 20;

// A replaced file at least this big is let go on another thread: giving back
// its cached pages and blocks takes a noticeable while (about 0.3 s for
// 700 MB), which the person saving need not wait for.
constexpr off_t kReleaseAsideBytes = off_t{16} << 20;

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes `fd` without waiting for it; inline where no thread can be started.
void close_on_another_thread(int fd) {
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

class FileErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "rulka-file"; }
  std::string message(int value) const override {
    switch (static_cast<FileError>(value)) {
      case FileError::read_only_target: return "the file is read-only";
      case FileError::not_a_regular_file: return "not a regular file";
      case FileError::too_large: return "the file is too large";
    }
    return "unknown file error";
  }
};

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool is_temp_name(std::string_view name) {
  return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.starts_with(kTempPrefix) &&
         name.ends_with(kTempSuffix);
}

// ".rulka-save-<digits>-<digits>.tmp"
bool is_legacy_temp_name(std::string_view name) {
  if (!is_temp_name(name)) return false;
  const std::string_view middle =
      name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  const std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()) return false;
  for (std::size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return false;
  }
  return true;
}

// The file a chain of symbolic links ends at (which need not exist yet).
std::expected<std::filesystem::path, std::error_code> resolve_links(std::filesystem::path path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) return std::unexpected(ec);
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

// Removes the temporary files of saves that died in `folder`: a live save
// holds a lock on its file, a dead one's lock went with its process.
void remove_dead_temps(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!is_temp_name(name)) continue;
    Fd fd(::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) continue;
    struct stat opened {};
    if (::fstat(fd.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (is_legacy_temp_name(name) && std::time(nullptr) - opened.st_mtime < kLegacyTempAge) continue;
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) continue;  // in use, or the file system cannot tell
    struct stat named {};
    if (::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(opened, named)) continue;
    (void)::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// A fresh temporary file name of the form the header describes.
std::string next_atomic_temp_name() {
  std::array<std::uint8_t, 8> bytes{};
  fill_random_bytes(bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name(kTempPrefix);
  for (const std::uint8_t byte : bytes) {
    name.push_back(kDigits[byte >> 4]);
    name.push_back(kDigits[byte & 0xF]);
  }
  name += kTempSuffix;
  return name;
}

// A new temporary file in `folder`, created exclusively and locked.
std::expected<int, std::error_code> create_temp(const std::filesystem::path& folder, std::filesystem::path& temp) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp = folder / next_atomic_temp_name();
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(last_error());
    }
    // The lock tells other saves that this file is alive. Between the
    // creation and the lock another save may have taken it for dead and
    // removed it: then start over with another name.
    if (::flock(fd.fd, LOCK_EX) == 0) {
      struct stat opened {};
      struct stat named {};
      if (::fstat(fd.fd, &opened) != 0 || ::lstat(temp.c_str(), &named) != 0 || !same_file(opened, named)) continue;
    }
    return fd.release();
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

const std::error_category& file_error_category() {
  static const FileErrorCategory category;
  return category;
}

}  // namespace

std::error_code make_error_code(FileError error) { return {static_cast<int>(error), file_error_category()}; }

AtomicFileStream::AtomicFileStream(int fd) : fd_(fd) { buffer_.reserve(kStreamBufferBytes); }

AtomicFileStream::~AtomicFileStream() = default;

std::expected<void, std::error_code> AtomicFileStream::fail(std::error_code error) {
  if (!error_) error_ = error;
  return std::unexpected(error_);
}

std::expected<void, std::error_code> AtomicFileStream::put(std::uint64_t offset, const std::uint8_t* bytes,
                                                           std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_error());
    }
    if (n == 0) return fail(std::make_error_code(std::errc::io_error));
    bytes += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::error_code> AtomicFileStream::flush() {
  if (auto done = apply_run(); !done) return done;
  if (!buffer_.empty()) {
    const std::uint64_t at = size_ - buffer_.size();
    auto done = put(at, buffer_.data(), buffer_.size());
    buffer_.clear();
    if (!done) return done;
  }
  // Start writing out what is complete; the closing fsync then waits for
  // little more than the tail. Only advice: a file system without it just
  // writes everything at the fsync.
  if (size_ - written_back_ >= kWriteBehindBytes) {
    (void)::sync_file_range(fd_, static_cast<off_t>(written_back_), static_cast<off_t>(size_ - written_back_),
                            SYNC_FILE_RANGE_WRITE);
    written_back_ = size_;
  }
  return {};
}

std::expected<void, std::error_code> AtomicFileStream::write(std::span<const std::uint8_t> bytes) {
  if (error_) return std::unexpected(error_);
  if (buffer_.size() + bytes.size() <= kStreamBufferBytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    size_ += bytes.size();
    if (buffer_.size() == kStreamBufferBytes) return flush();
    return {};
  }
  if (auto done = flush(); !done) return done;
  if (bytes.size() < kStreamBufferBytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    size_ += bytes.size();
    return {};
  }
  size_ += bytes.size();
  // Large pieces go straight to the file.
  if (auto done = put(size_ - bytes.size(), bytes.data(), bytes.size()); !done) return done;
  return flush();
}

std::expected<void, std::error_code> AtomicFileStream::overwrite(std::uint64_t offset,
                                                                 std::span<const std::uint8_t> bytes) {
  if (error_) return std::unexpected(error_);
  if (offset > size_ || bytes.size() > size_ - offset) return fail(std::make_error_code(std::errc::invalid_argument));
  const std::uint64_t buffered_from = size_ - buffer_.size();
  std::size_t before = 0;  // bytes of the range already in the file
  if (offset < buffered_from) {
    before = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), buffered_from - offset));
  }
  if (before > 0) {
    // Overwrites tend to follow one another (the slots of a long list filled
    // in turn): gathered into one run, they cost one write, not one each.
    if (!run_.empty() && (offset != run_start_ + run_.size() || run_.size() >= kStreamBufferBytes)) {
      if (auto done = apply_run(); !done) return done;
    }
    if (run_.empty()) run_start_ = offset;
    run_.insert(run_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(before));
  }
  if (before < bytes.size()) {
    std::memcpy(buffer_.data() + (offset + before - buffered_from), bytes.data() + before, bytes.size() - before);
  }
  return {};
}

std::expected<void, std::error_code> AtomicFileStream::apply_run() {
  if (run_.empty()) return {};
  auto done = put(run_start_, run_.data(), run_.size());
  run_.clear();
  return done;
}

std::expected<void, std::error_code> write_file_atomically(
    const std::filesystem::path& given,
    const std::function<std::expected<void, std::error_code>(AtomicFileStream&)>& produce) {
  auto target = resolve_links(given);
  if (!target) return std::unexpected(target.error());
  struct stat existing {};
  const bool exists = ::stat(target->c_str(), &existing) == 0;
  if (exists && S_ISREG(existing.st_mode)) {
    // Write permission for nobody, or not for us: the user's file stays.
    if ((existing.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) {
      return std::unexpected(make_error_code(FileError::read_only_target));
    }
  }
  std::filesystem::path folder = target->parent_path();
  if (folder.empty()) folder = ".";

  remove_dead_temps(folder);
  std::filesystem::path temp;
  auto created = create_temp(folder, temp);
  if (!created) return std::unexpected(created.error());
  Fd fd(*created);
  auto fail = [&](std::error_code error) -> std::expected<void, std::error_code> {
    ::unlink(temp.c_str());
    return std::unexpected(error);
  };
  // A replaced file keeps its permissions.
  if (exists && S_ISREG(existing.st_mode)) (void)::fchmod(fd.fd, existing.st_mode & 07777);

  AtomicFileStream stream(fd.fd);
  try {
    if (auto produced = produce(stream); !produced) return fail(produced.error());
  } catch (const std::bad_alloc&) {
    return fail(std::make_error_code(std::errc::not_enough_memory));
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (auto flushed = stream.flush(); !flushed) return fail(flushed.error());
  if (stream.error()) return fail(stream.error());
  if (::fsync(fd.fd) != 0) return fail(last_error());
  // The replaced file, held open across the rename, so that its storage is
  // given back at the last close, not in the rename.
  Fd replaced(exists && S_ISREG(existing.st_mode) && existing.st_size >= kReleaseAsideBytes
                  ? ::open(target->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                  : -1);
  if (::rename(temp.c_str(), target->c_str()) != 0) return fail(last_error());
  if (replaced.fd >= 0) close_on_another_thread(replaced.release());
  ::close(fd.release());  // the data reached storage (fsync) and the rename happened
  // Make the rename itself durable; a failure here cannot undo the write.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::span<const std::uint8_t> bytes) {
  return write_file_atomically(target, [bytes](AtomicFileStream& stream) { return stream.write(bytes); });
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomically(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

// Text or bytes alike: the caller's own buffer is filled, so a large file is
// never copied from one form into the other.
// With `head`, only the first `head` bytes (fewer when the file is shorter),
// whatever the file's size.
template <class Buffer>
std::expected<Buffer, std::error_code> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                       std::size_t head = 0) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.fd < 0) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(fd.fd, &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(make_error_code(FileError::not_a_regular_file));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (head == 0 && size > max_bytes) return std::unexpected(make_error_code(FileError::too_large));
  try {
    Buffer data(
        head == 0 ? static_cast<std::size_t>(size) : static_cast<std::size_t>(std::min<std::uint64_t>(size, head)), 0);
    std::size_t done = 0;
    while (true) {
      if (done == data.size()) {
        if (head != 0) break;
        // At the size fstat gave, unless the file grew since.
        char more[65536];
        const ssize_t n = ::read(fd.fd, more, sizeof more);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(last_error());
        if (n == 0) break;
        if (data.size() + static_cast<std::size_t>(n) > max_bytes) {
          return std::unexpected(make_error_code(FileError::too_large));
        }
        data.insert(data.end(), more, more + n);
        done = data.size();
        continue;
      }
      const ssize_t n = ::read(fd.fd, reinterpret_cast<char*>(data.data()) + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(last_error());
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  } catch (const std::length_error&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
}

}  // namespace

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_whole_file<std::string>(path, max_bytes);
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_file_bytes(const std::filesystem::path& path,
                                                                          std::uint64_t max_bytes) {
  return read_whole_file<std::vector<std::uint8_t>>(path, max_bytes);
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_file_head(const std::filesystem::path& path,
                                                                         std::size_t bytes) {
  return read_whole_file<std::vector<std::uint8_t>>(path, kMaxReadFileBytes, std::max<std::size_t>(bytes, 1));
}

}  // namespace rulka
