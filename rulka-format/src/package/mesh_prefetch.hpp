#pragma once
// A package's mesh blobs decoded ahead, several at once and while the
// manifest is read, as the loader then takes them in its own order.
// Whatever is decoded ahead, each blob's outcome (the mesh or the error, and
// what it spends of the paint budget) is the one a decode in order gives.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "package/package_file.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_error.hpp"
#include "rulka/format/schema/paint_grid.hpp"

namespace rulka::format {

// The failure a blob's first bytes already tell, read from `file` (when
// given) before the rest of it: an entry that is no mesh blob, however
// large, is refused on its header, never read whole.
std::optional<PackageError> blob_head_refusal(const PackageFile* file, std::span<const std::uint8_t> range,
                                              BlobScratch& scratch);

class MeshPrefetch {
 public:
  // `start` is a paint budget no blob will meet more of. With `sums`, each
  // blob's CRC-32 is taken before its decoding, and a blob whose sum is
  // among `saved_sums` (sorted: those the package holds for its meshes) is
  // decoded as BlobOrigin::Saved. With `file`, the blobs are ranges of its
  // bytes(), each read from the file when it is decoded. `room` is the
  // memory the load may take: a quarter of it at most is held ahead.
  MeshPrefetch(std::vector<std::span<const std::uint8_t>> blobs, PaintCellBudget start, bool sums = false,
               const PackageFile* file = nullptr, std::vector<std::uint32_t> saved_sums = {},
               std::uint64_t room = ~std::uint64_t{0});
  ~MeshPrefetch();
  MeshPrefetch(const MeshPrefetch&) = delete;
  MeshPrefetch& operator=(const MeshPrefetch&) = delete;

  // The blobs the loader will take, in its order; the others are not
  // decoded from now on.
  void follow(std::vector<std::size_t> order);
  // Blob `index`, each at most once; with `sums`, its CRC-32 into `crc`.
  // `scratch` holds the blob when it is read from the file here.
  std::expected<DecodedMesh, PackageError> take(std::size_t index, PaintCellBudget& budget, BlobScratch& scratch,
                                                std::uint32_t* crc = nullptr);
  // For tests: once no helper works or can start, the meshes held ahead.
  std::size_t held_when_idle();

 private:
  enum class State : std::uint8_t { Waiting, Running, Done, Taken };
  struct Ahead {
    State state = State::Waiting;
    std::optional<DecodedMesh> mesh;  // none: failed, decoded again in order
    std::uint64_t spent = 0;
    std::uint32_t crc = 0;
  };

  void help();
  // The next blob to decode ahead, if the window has room for it.
  std::optional<std::size_t> next_to_start();
  // Decodes blob `index` ahead, unlocked while it works.
  void decode_ahead(std::size_t index, std::unique_lock<std::mutex>& lock, BlobScratch& scratch);
  // The blob decoded, and its sum taken into `crc` when wanted.
  std::expected<DecodedMesh, PackageError> decode(std::size_t index, PaintCellBudget& budget, BlobScratch& scratch,
                                                  std::uint32_t* crc) const;
  // Lets go of a blob decoded ahead that the loader will not take.
  void drop(std::size_t index);

  std::vector<std::span<const std::uint8_t>> blobs_;
  const PaintCellBudget start_;
  const bool sums_;
  const std::vector<std::uint32_t> saved_sums_;
  const PackageFile* file_;
  std::size_t total_bytes_ = 0;
  std::size_t least_ahead_ = 0;    // blobs the window always has room for
  std::uint64_t ahead_bytes_ = 0;  // blob bytes held ahead once it holds those
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Ahead> ahead_;
  std::vector<std::size_t> order_;
  std::vector<bool> wanted_;  // in order_
  std::size_t cursor_ = 0;    // order_ before it holds no waiting blob
  std::size_t pending_ = 0;   // blobs decoded ahead or under way, not yet taken
  std::size_t pending_bytes_ = 0;
  bool stopped_ = false;
  std::vector<std::jthread> helpers_;
};

}  // namespace rulka::format
