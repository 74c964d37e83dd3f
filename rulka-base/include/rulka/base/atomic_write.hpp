#pragma once
// Every file the program writes goes through here: bytes land in a
// temporary file in the target's folder, are flushed to storage, and then
// replace the target in one rename. A failed or interrupted write leaves the
// old target untouched.
//
// Temporary files are named ".rulka-save-<16 random hex digits>.tmp",
// created exclusively (another name is drawn on a clash) and locked while
// written. A save removes the temporary files of saves that died beside its
// target (unlocked ones; those of older versions of this program, which did
// not lock, once they are ten minutes old). A symbolic link is followed and
// the file it names replaced in its own folder; a read-only target is
// refused, so that Save As can put the project elsewhere.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace rulka {

// The largest file read_file takes, and so the largest project package.
inline constexpr std::uint64_t kMaxReadFileBytes = std::uint64_t{4} << 30;

// Refusals of our own, beside the system's errors.
enum class FileError {
  read_only_target = 1,  // "the file is read-only"
  not_a_regular_file,    // a folder, a pipe, a device
  too_large,             // beyond the size a read takes
};
std::error_code make_error_code(FileError error);

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::span<const std::uint8_t> bytes);

// The temporary file of a streamed atomic write. Bytes are gathered in a
// buffer and written in large pieces; the storage is asked to start writing
// them out as the file grows, so the closing flush has little left to do.
// The first failure sticks: later calls do nothing and report it again.
class AtomicFileStream {
 public:
  AtomicFileStream(const AtomicFileStream&) = delete;
  AtomicFileStream& operator=(const AtomicFileStream&) = delete;
  ~AtomicFileStream();

  std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
  // Replaces bytes already written at `offset` (such as a length known only
  // once what it measures is written); the range must lie within size().
  std::expected<void, std::error_code> overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // The bytes written so far.
  std::uint64_t size() const { return size_; }
  // The first failure, if any.
  std::error_code error() const { return error_; }

 private:
  friend std::expected<void, std::error_code> write_file_atomically(
      const std::filesystem::path& target,
      const std::function<std::expected<void, std::error_code>(AtomicFileStream&)>& produce);
  explicit AtomicFileStream(int fd);
  std::expected<void, std::error_code> flush();
  std::expected<void, std::error_code> put(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);
  std::expected<void, std::error_code> fail(std::error_code error);
  std::expected<void, std::error_code> apply_run();

  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;  // the bytes from file offset size_ - buffer_.size() on
  std::uint64_t size_ = 0;
  std::uint64_t written_back_ = 0;  // bytes the storage was asked to write out
  // Overwrites of bytes already in the file, gathered while they follow one
  // another: run_ goes to file offset run_start_.
  std::uint64_t run_start_ = 0;
  std::vector<std::uint8_t> run_;
  std::error_code error_;
};

// The streamed form: `produce` writes the new content into the stream. When
// it or the stream fails, the temporary file is removed, the target is left
// as it was, and that error is returned.
std::expected<void, std::error_code> write_file_atomically(
    const std::filesystem::path& target,
    const std::function<std::expected<void, std::error_code>(AtomicFileStream&)>& produce);
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view text);

// The whole of a regular file, opened without blocking (a pipe fails rather
// than waits), at most `max_bytes` long. Each failure is reported as it is:
// a folder (is_a_directory), a pipe or device (not_a_regular_file), a link
// loop (too_many_symbolic_link_levels), a larger file (too_large), memory
// running out (not_enough_memory).
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      std::uint64_t max_bytes = kMaxReadFileBytes);
// As read_file, as bytes.
std::expected<std::vector<std::uint8_t>, std::error_code> read_file_bytes(const std::filesystem::path& path,
                                                                          std::uint64_t max_bytes = kMaxReadFileBytes);
// The first `bytes` bytes of a file read_file would open (all of a shorter
// one), whatever its size: a reader checks a header before taking the whole.
std::expected<std::vector<std::uint8_t>, std::error_code> read_file_head(const std::filesystem::path& path,
                                                                         std::size_t bytes);

}  // namespace rulka

template <>
struct std::is_error_code_enum<rulka::FileError> : std::true_type {};
