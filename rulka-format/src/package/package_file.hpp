#pragma once
// A package file read as its load needs it, never held whole: the load sees
// the file's bytes at their offsets in one reserved range (address space
// only), into which the entry headers, the manifest and the small entries
// are read; a mesh blob is read into a buffer of the thread that decodes it,
// which serves the next blob, and never into the range. So opening a big
// project holds its geometry once, as meshes, not also as the file's bytes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include "rulka/base/transient_memory.hpp"

namespace rulka::format {

// A buffer a thread reads blobs into, kept from one blob to the next. Its
// memory goes back to the system with it, not to the heap, which would keep
// it beside everything opening the project goes on to make.
struct BlobScratch {
  TransientBytes bytes;
};

class PackageFile {
 public:
  // Opens a regular file of at most `max_bytes` (as read_file_bytes refuses:
  // a folder, a pipe or device, a larger file).
  static std::expected<std::unique_ptr<PackageFile>, std::error_code> open(const std::filesystem::path& path,
                                                                           std::uint64_t max_bytes);
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // The file's bytes at their offsets; only what was read in holds them.
  std::span<const std::uint8_t> bytes() const { return {base_, size_}; }
  // Reads the entry headers of the container in (what parse_container_view
  // looks at), as far as the file holds them.
  std::expected<void, std::error_code> read_in_headers();
  // Reads `range` (of bytes()) in.
  std::expected<void, std::error_code> read_in(std::span<const std::uint8_t> range);
  // The bytes of `range` (of bytes()) read into `scratch`, not into the
  // range; safe on any thread. A file that shrank since it was opened gives
  // what is left.
  std::span<const std::uint8_t> read_copy(std::span<const std::uint8_t> range, BlobScratch& scratch) const;
  // The bytes of `range` (of bytes()) read into `out`, which has room for
  // them, not into the range.
  std::expected<void, std::error_code> read_into(std::span<const std::uint8_t> range, std::uint8_t* out) const;

 private:
  PackageFile() = default;
  // Reads [offset, offset + length) in by whole chunks.
  std::expected<void, std::error_code> read_chunks(std::uint64_t offset, std::uint64_t length);

  static constexpr std::uint64_t kChunk = std::uint64_t{64} << 10;
  int fd_ = -1;
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
  std::vector<bool> chunk_read_;
};

}  // namespace rulka::format
