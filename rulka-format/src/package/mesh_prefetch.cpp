#include "package/mesh_prefetch.hpp"

#include <algorithm>
#include <numeric>

#include "package/checksums.hpp"
#include "package/mesh_blob_read.hpp"
#include "rulka/base/cores.hpp"
#include "rulka/base/helper_threads.hpp"

namespace rulka::format {
namespace {

constexpr std::size_t kMostHelpers = 7;
// Blob bytes decoded ahead of the loader, so that a package refused early
// has not been decoded whole; each thread may still hold two blobs ahead.
// Enough for the blobs of a million faces, which two cores decode in about
// the time the manifest of their UV maps takes to read: with less, the
// helpers stopped for the manifest.
constexpr std::uint64_t kAheadBytes = std::uint64_t{1} << 30;
constexpr std::size_t kAheadPerThread = 2;

}  // namespace

std::optional<PackageError> blob_head_refusal(const PackageFile* file, std::span<const std::uint8_t> range,
                                              BlobScratch& scratch) {
  if (file == nullptr) return std::nullopt;
  const std::span<const std::uint8_t> head =
      file->read_copy(range.first(std::min(range.size(), kMeshBlobMagic.size())), scratch);
  if (std::ranges::equal(head, kMeshBlobMagic,
                         [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); })) {
    return std::nullopt;
  }
  PaintCellBudget none{0};
  auto refused = decode_mesh_blob(head, none, BlobThreads::One);
  if (refused) return std::nullopt;  // a blob of its header alone: read as ever
  return std::move(refused.error());
}

MeshPrefetch::MeshPrefetch(std::vector<std::span<const std::uint8_t>> blobs, PaintCellBudget start, bool sums,
                           const PackageFile* file, std::vector<std::uint32_t> saved_sums, std::uint64_t room)
    : blobs_(std::move(blobs)),
      start_(start),
      sums_(sums),
      saved_sums_(std::move(saved_sums)),
      file_(file),
      ahead_(blobs_.size()),
      order_(blobs_.size()),
      wanted_(blobs_.size(), true) {
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  for (const auto blob : blobs_) total_bytes_ += blob.size();
  const std::size_t helpers = std::min({usable_cores() - 1, kMostHelpers, blobs_.size()});
  least_ahead_ = kAheadPerThread * (helpers + 1);
  ahead_bytes_ = std::min(kAheadBytes, room / 4);
  start_helpers(helpers_, helpers, [this] { help(); });  // the loader decodes whatever no helper takes
}

MeshPrefetch::~MeshPrefetch() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  helpers_.clear();  // joins
}

void MeshPrefetch::follow(std::vector<std::size_t> order) {
  {
    std::lock_guard lock(mutex_);
    order_ = std::move(order);
    cursor_ = 0;
    wanted_.assign(ahead_.size(), false);
    for (const std::size_t index : order_) wanted_[index] = true;
    // Blobs decoded ahead that no object names would hold their meshes and
    // their room in the window until the load ends.
    for (std::size_t index = 0; index < ahead_.size(); ++index)
      if (!wanted_[index] && ahead_[index].state == State::Done) drop(index);
  }
  changed_.notify_all();
}

void MeshPrefetch::drop(std::size_t index) {
  ahead_[index].mesh.reset();
  ahead_[index].state = State::Taken;
  --pending_;
  pending_bytes_ -= blobs_[index].size();
}

std::size_t MeshPrefetch::held_when_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    const bool running = std::ranges::any_of(ahead_, [](const Ahead& a) { return a.state == State::Running; });
    return !running && (helpers_.empty() || !next_to_start());
  });
  return static_cast<std::size_t>(std::ranges::count_if(ahead_, [](const Ahead& a) { return a.state == State::Done; }));
}

std::optional<std::size_t> MeshPrefetch::next_to_start() {
  while (cursor_ < order_.size() && ahead_[order_[cursor_]].state != State::Waiting) ++cursor_;
  if (cursor_ == order_.size()) return std::nullopt;
  const std::size_t index = order_[cursor_];
  if (pending_ >= least_ahead_ && pending_bytes_ + blobs_[index].size() > ahead_bytes_) return std::nullopt;
  return index;
}

std::expected<DecodedMesh, PackageError> MeshPrefetch::decode(std::size_t index, PaintCellBudget& budget,
                                                              BlobScratch& scratch, std::uint32_t* crc) const {
  if (auto refused = blob_head_refusal(file_, blobs_[index], scratch)) return std::unexpected(std::move(*refused));
  const std::span<const std::uint8_t> blob =
      file_ != nullptr ? file_->read_copy(blobs_[index], scratch) : blobs_[index];
  BlobOrigin origin = BlobOrigin::Unknown;
  if (crc != nullptr && sums_) {
    *crc = crc32_of(blob);
    if (std::ranges::binary_search(saved_sums_, *crc)) origin = BlobOrigin::Saved;
  }
  // A blob holding most of the package still reads its lists at once; the
  // others share the cores among themselves.
  const bool dominant = blobs_[index].size() * 2 > total_bytes_;
  return decode_mesh_blob(blob, budget, dominant ? BlobThreads::Several : BlobThreads::One, origin);
}

void MeshPrefetch::help() {
  BlobScratch scratch;
  std::unique_lock lock(mutex_);
  for (;;) {
    std::optional<std::size_t> next;
    changed_.wait(lock, [&] {
      if (stopped_) return true;
      next = next_to_start();
      return next.has_value() || cursor_ == order_.size();
    });
    if (!next) return;
    decode_ahead(*next, lock, scratch);
  }
}

void MeshPrefetch::decode_ahead(std::size_t index, std::unique_lock<std::mutex>& lock, BlobScratch& scratch) {
  ahead_[index].state = State::Running;
  ++pending_;
  pending_bytes_ += blobs_[index].size();
  lock.unlock();
  // Decoded against a budget at least as large as the one the loader will
  // have: a success that spends no more than the loader then has is exactly
  // the decode in order (every check passed with room to spare); anything
  // else is decoded again in order.
  std::optional<DecodedMesh> mesh;
  std::uint64_t spent = 0;
  std::uint32_t crc = 0;
  try {
    PaintCellBudget budget = start_;
    if (auto decoded = decode(index, budget, scratch, &crc)) {
      mesh = std::move(*decoded);
      spent = start_.padding_left - budget.padding_left;
    }
  } catch (...) {
    mesh.reset();
  }
  lock.lock();
  ahead_[index].mesh = std::move(mesh);
  ahead_[index].spent = spent;
  ahead_[index].crc = crc;
  ahead_[index].state = State::Done;
  if (!wanted_[index]) drop(index);  // left out of the order while it ran
  changed_.notify_all();
}

std::expected<DecodedMesh, PackageError> MeshPrefetch::take(std::size_t index, PaintCellBudget& budget,
                                                            BlobScratch& scratch, std::uint32_t* crc) {
  std::unique_lock lock(mutex_);
  Ahead& ahead = ahead_[index];
  // While a helper still decodes it, this thread decodes one further on.
  while (ahead.state == State::Running) {
    if (const auto next = next_to_start()) {
      decode_ahead(*next, lock, scratch);
    } else {
      changed_.wait(lock);
    }
  }
  if (ahead.state != State::Done) {
    // Nobody has started it, or it was let go of: decoded here, in order.
    ahead.state = State::Taken;
    lock.unlock();
    return decode(index, budget, scratch, crc);
  }
  std::optional<DecodedMesh> mesh = std::move(ahead.mesh);
  const std::uint64_t spent = ahead.spent;
  if (crc != nullptr && sums_) *crc = ahead.crc;
  ahead.state = State::Taken;
  --pending_;
  pending_bytes_ -= blobs_[index].size();
  lock.unlock();
  changed_.notify_all();
  if (mesh && spent <= budget.padding_left) {
    budget.padding_left -= spent;
    return std::move(*mesh);
  }
  return decode(index, budget, scratch, nullptr);
}

}  // namespace rulka::format
