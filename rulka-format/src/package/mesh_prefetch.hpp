#pragma once
// A package's mesh blobs decoded ahead, several at once, while the loader
// takes them one after another in its own order. Whatever is decoded ahead,
// each blob's outcome (the mesh or the error, and what it spends of the
// paint budget) is the one a decode in order would give.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/format/package_error.hpp"
#include "rulka/format/paint_grid.hpp"

namespace rulka::format {

class MeshPrefetch {
 public:
  // `blobs` in the order `take` will ask for them; `start` is the paint
  // budget the first of them will meet.
  MeshPrefetch(std::vector<std::span<const std::uint8_t>> blobs, PaintCellBudget start);
  ~MeshPrefetch();
  MeshPrefetch(const MeshPrefetch&) = delete;
  MeshPrefetch& operator=(const MeshPrefetch&) = delete;

  // Blob `index`, asked for in increasing order, each at most once.
  std::expected<Mesh, PackageError> take(std::size_t index, PaintCellBudget& budget);

 private:
  struct Ahead {
    std::optional<Mesh> mesh;  // none: failed, decoded again in order
    std::uint64_t spent = 0;
    bool done = false;
  };

  void help();
  // Decodes the next blob nobody has taken, unlocked while it works.
  void decode_next(std::unique_lock<std::mutex>& lock);
  bool may_take() const;
  std::expected<Mesh, PackageError> decode(std::size_t index, PaintCellBudget& budget) const;

  std::vector<std::span<const std::uint8_t>> blobs_;
  const PaintCellBudget start_;
  std::size_t total_bytes_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Ahead> ahead_;
  std::size_t next_ = 0;   // the next blob nobody has taken
  std::size_t taken_ = 0;  // blobs the loader has taken
  std::size_t window_ = 0;
  bool stopped_ = false;
  std::vector<std::jthread> helpers_;
};

}  // namespace rulka::format
