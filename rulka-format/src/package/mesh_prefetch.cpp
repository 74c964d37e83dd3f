#include "package/mesh_prefetch.hpp"

#include <algorithm>
#include <system_error>

#include "package/mesh_blob_read.hpp"
#include "rulka/base/cores.hpp"

namespace rulka::format {
namespace {

constexpr std::size_t kMostHelpers = 7;
// Blobs decoded ahead of the loader per thread, so that a package refused
// early has not been decoded whole.
constexpr std::size_t kAheadPerThread = 2;

}  // namespace

MeshPrefetch::MeshPrefetch(std::vector<std::span<const std::uint8_t>> blobs, PaintCellBudget start)
    : blobs_(std::move(blobs)), start_(start), ahead_(blobs_.size()) {
  for (const auto blob : blobs_) total_bytes_ += blob.size();
  const std::size_t helpers = blobs_.size() < 2 ? 0 : std::min({usable_cores() - 1, kMostHelpers, blobs_.size() - 1});
  window_ = kAheadPerThread * (helpers + 1);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      helpers_.emplace_back([this] { help(); });
    } catch (const std::system_error&) {
      break;  // the loader decodes whatever no helper takes
    }
  }
}

MeshPrefetch::~MeshPrefetch() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  helpers_.clear();  // joins
}

bool MeshPrefetch::may_take() const { return next_ < blobs_.size() && next_ < taken_ + window_; }

std::expected<Mesh, PackageError> MeshPrefetch::decode(std::size_t index, PaintCellBudget& budget) const {
  // A blob holding most of the package still reads its lists at once; the
  // others share the cores among themselves.
  const bool dominant = blobs_[index].size() * 2 > total_bytes_;
  return decode_mesh_blob(blobs_[index], budget, dominant ? BlobThreads::Several : BlobThreads::One);
}

void MeshPrefetch::help() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopped_ || next_ >= blobs_.size() || may_take(); });
    if (stopped_ || next_ >= blobs_.size()) return;
    decode_next(lock);
  }
}

void MeshPrefetch::decode_next(std::unique_lock<std::mutex>& lock) {
  const std::size_t index = next_++;
  lock.unlock();
  // Decoded against the budget the first blob meets, which is at least
  // what this one will: a success that spends no more than the loader
  // then has is exactly the decode in order (every check passed with room
  // to spare); anything else is decoded again in order.
  Ahead result;
  try {
    PaintCellBudget budget = start_;
    if (auto mesh = decode(index, budget)) {
      result.mesh = std::move(*mesh);
      result.spent = start_.padding_left - budget.padding_left;
    }
  } catch (...) {
    result.mesh.reset();
  }
  result.done = true;
  lock.lock();
  ahead_[index] = std::move(result);
  changed_.notify_all();
}

std::expected<Mesh, PackageError> MeshPrefetch::take(std::size_t index, PaintCellBudget& budget) {
  std::unique_lock lock(mutex_);
  taken_ = index + 1;
  if (next_ <= index) {
    // Nobody has started it: decoded here, in order.
    next_ = index + 1;
    changed_.notify_all();
    lock.unlock();
    return decode(index, budget);
  }
  changed_.notify_all();
  // While a helper still decodes it, this thread decodes one further on.
  while (!ahead_[index].done) {
    if (may_take()) {
      decode_next(lock);
    } else {
      changed_.wait(lock);
    }
  }
  Ahead result = std::move(ahead_[index]);
  lock.unlock();
  if (result.mesh && result.spent <= budget.padding_left) {
    budget.padding_left -= result.spent;
    return std::move(*result.mesh);
  }
  return decode(index, budget);
}

}  // namespace rulka::format
