#include "package/package_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "rulka/base/atomic_write.hpp"

namespace rulka::format {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Fills `out` from `offset` of the file; the bytes read (fewer at its end).
std::expected<std::size_t, std::error_code> read_at(int fd, std::uint8_t* out, std::size_t length,
                                                    std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_error());
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::uint64_t little_endian(const std::uint8_t* at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{at[i]} << (8 * i);
  return value;
}

}  // namespace

std::expected<std::unique_ptr<PackageFile>, std::error_code> PackageFile::open(const std::filesystem::path& path,
                                                                               std::uint64_t max_bytes) {
  std::unique_ptr<PackageFile> file(new PackageFile);
  file->fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file->fd_ < 0) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(file->fd_, &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(make_error_code(FileError::not_a_regular_file));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_bytes) return std::unexpected(make_error_code(FileError::too_large));
  file->size_ = static_cast<std::size_t>(size);
  // Address space for the whole file; only pages read into are ever backed.
  file->mapped_ = std::max<std::size_t>(file->size_, 1);
  void* range =
      ::mmap(nullptr, file->mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  file->base_ = static_cast<std::uint8_t*>(range);
  file->chunk_read_.assign(static_cast<std::size_t>((size + kChunk - 1) / kChunk), false);
  return file;
}

PackageFile::~PackageFile() {
  if (base_ != nullptr) ::munmap(base_, mapped_);
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::error_code> PackageFile::read_chunks(std::uint64_t offset, std::uint64_t length) {
  if (length == 0 || offset >= size_) return {};
  const std::uint64_t end = std::min<std::uint64_t>(offset + length, size_);
  std::size_t chunk = static_cast<std::size_t>(offset / kChunk);
  const auto last = static_cast<std::size_t>((end - 1) / kChunk);
  while (chunk <= last) {
    if (chunk_read_[chunk]) {
      ++chunk;
      continue;
    }
    // One read for a run of chunks not read yet.
    std::size_t stop = chunk;
    while (stop <= last && !chunk_read_[stop]) ++stop;
    const std::uint64_t from = chunk * kChunk;
    const std::uint64_t to = std::min<std::uint64_t>(stop * kChunk, size_);
    auto read = read_at(fd_, base_ + from, static_cast<std::size_t>(to - from), from);
    if (!read) return std::unexpected(read.error());
    for (std::size_t c = chunk; c < stop; ++c) chunk_read_[c] = true;
    chunk = stop;
  }
  return {};
}

std::expected<void, std::error_code> PackageFile::read_in(std::span<const std::uint8_t> range) {
  return read_chunks(static_cast<std::uint64_t>(range.data() - base_), range.size());
}

std::expected<void, std::error_code> PackageFile::read_in_headers() {
  // The container's layout (see container.hpp): magic and count, then per
  // entry a 2-byte path length, the path, an 8-byte data length, the data.
  if (auto r = read_chunks(0, 12); !r) return r;
  if (size_ < 12) return {};
  const std::uint64_t count = little_endian(base_ + 8, 4);
  std::uint64_t at = 12;
  for (std::uint64_t i = 0; i < count && at + 2 <= size_; ++i) {
    if (auto r = read_chunks(at, 2); !r) return r;
    const std::uint64_t path = little_endian(base_ + at, 2);
    if (at + 2 + path + 8 > size_) return read_chunks(at, size_ - at);
    if (auto r = read_chunks(at + 2, path + 8); !r) return r;
    const std::uint64_t data = little_endian(base_ + at + 2 + path, 8);
    if (data > size_) return {};
    at += 2 + path + 8 + data;
  }
  // A byte after the last entry is trailing data: read it in, so the check
  // sees it.
  return read_chunks(at, 1);
}

std::span<const std::uint8_t> PackageFile::read_copy(std::span<const std::uint8_t> range, BlobScratch& scratch) const {
  if (scratch.bytes.size() < range.size()) {
    // Room to spare: the blobs of a project are often nearly alike in size,
    // and the pages mapped in already serve the next.
    scratch.bytes = TransientBytes();
    scratch.bytes = TransientBytes(range.size() + range.size() / 4);
  }
  auto read = read_at(fd_, scratch.bytes.data(), range.size(), static_cast<std::uint64_t>(range.data() - base_));
  return {scratch.bytes.data(), read ? *read : 0};
}

std::expected<void, std::error_code> PackageFile::read_into(std::span<const std::uint8_t> range,
                                                            std::uint8_t* out) const {
  auto read = read_at(fd_, out, range.size(), static_cast<std::uint64_t>(range.data() - base_));
  if (!read) return std::unexpected(read.error());
  // The file shrank since it was opened: what it lacks stays as it was.
  return {};
}

}  // namespace rulka::format
