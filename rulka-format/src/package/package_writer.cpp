#include "package/package_writer.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "export/large_buffer.hpp"
#include "package/checksums.hpp"
#include "package/mesh_blob_write.hpp"
#include "rulka/base/cores.hpp"
#include "rulka/base/helper_threads.hpp"

namespace rulka::format {
namespace {

void put_entry_le(ByteOutput& out, std::uint64_t value, std::size_t width) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  out.append(std::span(bytes.data(), width));
}

std::unexpected<ContainerError> fail_pending(ContainerErrorKind kind) {
  return std::unexpected(ContainerError{kind, {}});
}

// Below this many faces in all, a package's meshes are encoded on the
// writing thread alone: threads would cost more than they save.
constexpr std::size_t kFacesWorthHelpers = 20'000;

// The container's size at most; the shape of each mesh blob, in entry
// order, into `shapes`: each mesh is walked once for both.
std::expected<std::uint64_t, ContainerError> checked_size_bound(const PendingEntries& entries,
                                                                std::vector<MeshShape>& shapes) {
  if (entries.size() > std::numeric_limits<std::uint32_t>::max()) return fail_pending(ContainerErrorKind::TooManyFiles);
  std::uint64_t bound = 12;
  std::vector<const Mesh*> meshes;
  std::size_t faces = 0;
  for (const auto& [path, entry] : entries) {
    if (!is_valid_container_path(path)) return fail_pending(ContainerErrorKind::InvalidPath);
    if (path.size() > std::numeric_limits<std::uint16_t>::max()) return fail_pending(ContainerErrorKind::PathTooLong);
    bound += 10 + path.size();
    if (entry.mesh != nullptr) {
      meshes.push_back(entry.mesh);
      faces += entry.mesh->faces.size();
    } else if (entry.write) {
      bound += entry.size_hint;
    } else {
      bound += entry.bytes.size();
    }
  }
  // A walk over every record: the meshes of a big package on every core.
  shapes.resize(meshes.size());
  run_indexed(meshes.size(), faces < kFacesWorthHelpers ? 0 : helpers_for_pieces(meshes.size()),
              [&](std::size_t i) { shapes[i] = mesh_blob_shape(*meshes[i]); });
  for (const MeshShape& shape : shapes) bound += shape.bound;
  return bound;
}

void write_length_at(ByteOutput& out, std::uint64_t at, std::uint64_t length) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
  out.overwrite(at, bytes);
}

// Appends to two outputs at once.
class TeeOutput final : public ByteOutput {
 public:
  TeeOutput(ByteOutput& first, ByteOutput& second)
      : first_(first), second_(second), first_start_(first.position()), second_start_(second.position()) {}
  void append(std::span<const std::uint8_t> bytes) override {
    first_.append(bytes);
    second_.append(bytes);
  }
  void overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override {
    first_.overwrite(position, bytes);
    second_.overwrite(position - first_start_ + second_start_, bytes);
  }
  std::uint64_t position() const override { return first_.position(); }

 private:
  ByteOutput& first_;
  ByteOutput& second_;
  std::uint64_t first_start_;
  std::uint64_t second_start_;
};

// Passes a blob on to `out` and sums it (CRC-32) as it goes, also where it
// goes straight into a file it cannot read back. What is appended is summed
// at once; a reference the encoder writes back later replaces zeros (the
// room it left), so what it adds to the sum follows from its own bytes and
// its distance from the end (sum(a ^ b) = sum(a) ^ sum(b) ^ sum(zeros) for
// messages of one length), settled once the end is known.
// An output that holds what it is given (memory) is simply summed at the end.
class DigestOutput final : public ByteOutput {
 public:
  explicit DigestOutput(ByteOutput& out) : out_(out), start_(out.position()), at_end_(out.held() != nullptr) {}
  void append(std::span<const std::uint8_t> bytes) override {
    if (!at_end_) crc_ = crc32_of(bytes, crc_);
    out_.append(bytes);
  }
  void overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override {
    out_.overwrite(position, bytes);
    if (at_end_) return;
    // What the patch changes of the zeros it replaces, less their own sum.
    static constexpr std::array<std::uint8_t, 4096> kZeros{};
    std::uint32_t change = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kZeros.size()) {
      const std::size_t n = std::min(kZeros.size(), bytes.size() - at);
      change = crc32_shifted(change, n) ^ crc32_of(bytes.subspan(at, n)) ^ crc32_of(std::span(kZeros.data(), n));
    }
    patches_.push_back(Patch{position + bytes.size(), change});
  }
  std::uint64_t position() const override { return out_.position(); }
  void expect(std::uint64_t bytes) override { out_.expect(bytes); }
  const std::uint8_t* held() const override { return out_.held(); }
  std::uint8_t* extend(std::size_t bytes) override { return out_.extend(bytes); }
  void give_back(std::size_t bytes) override { out_.give_back(bytes); }
  bool rewind(std::uint64_t position) override {
    // The encoder takes a blob back only whole, to write it again.
    if (position != start_ || !out_.rewind(position)) return false;
    crc_ = 0;
    patches_.clear();
    return true;
  }
  // The sum of the blob as it stands once written.
  std::uint32_t crc() const {
    const std::uint64_t end = out_.position();
    if (at_end_) return crc32_of(std::span(out_.held() + start_, static_cast<std::size_t>(end - start_)));
    std::uint32_t crc = crc_;
    for (const Patch& patch : patches_) {
      // Past the end only when the output failed (a file stops growing at
      // its first failure): the save fails, and the sum does not matter.
      if (patch.end > end) return 0;
      crc ^= crc32_shifted(patch.change, end - patch.end);
    }
    return crc;
  }

 private:
  struct Patch {
    std::uint64_t end;  // where the replaced bytes end
    std::uint32_t change;
  };
  ByteOutput& out_;
  std::uint64_t start_;
  bool at_end_;
  std::uint32_t crc_ = 0;
  std::vector<Patch> patches_;
};

void write_entry_head(ByteOutput& out, std::string_view path) {
  put_entry_le(out, path.size(), 2);
  out.append(std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
}

// The length goes in once the blob is written; returns the blob's CRC-32.
std::uint32_t write_mesh_blob(const Mesh& mesh, const MeshShape& shape, ByteOutput& out, MeshBlobScratch& scratch) {
  const std::uint64_t length_at = out.position();
  put_entry_le(out, 0, 8);
  DigestOutput summed(out);
  write_length_at(out, length_at, append_mesh_blob(mesh, shape, summed, scratch));
  return summed.crc();
}

// A blob whose bound passes this is encoded straight into the output by the
// writing thread: a copy in memory would add its whole size to the save's
// peak.
constexpr std::uint64_t kLargestBlobAhead = 32ull << 20;
// Into a file, the blobs encoded ahead and not yet written take at most
// this much by their bounds (one at least): however many cores and objects,
// what a save holds beyond the project stays bounded. Into memory, which
// takes the whole package anyway, they are bounded by their count alone.
constexpr std::uint64_t kBlobsAheadOfAFileBudget = 128ull << 20;

// A package's mesh blobs encoded ahead by helper threads while the writing
// thread lays out the container in order. A helper takes the first blob
// nobody has taken, at most a few past the one being written, and encodes
// it into memory; the writing thread copies each from there, or encodes it
// itself, straight into the output, when no helper has taken it yet. Each
// blob's bytes are the same whoever encodes them.
class BlobsAhead {
 public:
  // `meshes` in the order they are written, with their shapes; those
  // encoded ahead take at most `budget` bytes by their bounds.
  BlobsAhead(std::vector<const Mesh*> meshes, const std::vector<MeshShape>& shapes, std::uint64_t budget)
      : meshes_(std::move(meshes)), shapes_(shapes), slots_(meshes_.size()), budget_(budget) {
    std::size_t faces = 0;
    for (const Mesh* mesh : meshes_) faces += mesh->faces.size();
    if (faces < kFacesWorthHelpers || meshes_.size() < 2) return;
    const std::size_t helpers = std::min({usable_cores() - 1, meshes_.size() - 1, std::size_t{7}});
    window_ = 2 * helpers;
    // The writing thread encodes whatever no helper takes.
    start_helpers(helpers_, helpers, [this](std::stop_token stop) { help(stop); });
  }
  BlobsAhead(const BlobsAhead&) = delete;
  BlobsAhead& operator=(const BlobsAhead&) = delete;

  // Whether helper threads encode the blobs.
  bool helped() const { return !helpers_.empty(); }
  std::size_t count() const { return meshes_.size(); }

  // Writes blob `index`, the next in order, with its length before it;
  // returns its CRC-32. While a helper still encodes it, this thread
  // encodes one further on.
  std::uint32_t write(std::size_t index, ByteOutput& out, MeshBlobScratch& scratch) {
    std::unique_lock lock(mutex_);
    writing_ = index;
    changed_.notify_all();
    Slot& slot = slots_[index];
    while (slot.state != State::ready) {
      if (next_ == index) ++next_;  // nobody has taken it: this thread's
      if (slot.state == State::open || slot.state == State::left) {
        lock.unlock();
        return write_mesh_blob(*meshes_[index], shapes_[index], out, scratch);
      }
      if (!take_and_encode(lock, scratch)) changed_.wait(lock);
    }
    Bytes bytes = std::move(slot.bytes);
    const std::exception_ptr error = slot.error;
    const std::uint32_t crc = slot.crc;
    lock.unlock();
    if (error) std::rethrow_exception(error);
    put_entry_le(out, bytes.size(), 8);
    out.expect(bytes.size());
    out.append(bytes);
    // Its memory serves a later blob: freeing and mapping anew costs every
    // thread's address translations.
    bytes.clear();
    lock.lock();
    spare_.push_back(std::move(bytes));
    held_ahead_ -= shapes_[index].bound;
    changed_.notify_all();
    return crc;
  }

 private:
  enum class State { open, taken, left, ready };
  struct Slot {
    State state = State::open;
    Bytes bytes;
    std::exception_ptr error;
    std::uint32_t crc = 0;
  };
  std::vector<const Mesh*> meshes_;
  const std::vector<MeshShape>& shapes_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t next_ = 0;     // the first blob nobody has taken
  std::size_t writing_ = 0;  // the blob being written
  std::size_t window_ = 0;
  std::uint64_t budget_;
  std::uint64_t held_ahead_ = 0;  // the bounds of the blobs taken ahead, until written
  std::vector<Bytes> spare_;      // emptied blob memory, kept for the next
  // Last, so that they stop and are joined before the rest goes.
  std::vector<std::jthread> helpers_;

  // Whether a helper may take the first blob nobody has taken.
  bool may_take() const {
    if (next_ >= slots_.size() || next_ >= writing_ + window_) return false;
    // A blob too large to be held ahead is only marked for the writing
    // thread: it takes no memory here.
    const std::uint64_t bound = shapes_[next_].bound;
    return bound > kLargestBlobAhead || held_ahead_ == 0 || held_ahead_ + bound <= budget_;
  }

  // Takes the first blob nobody has taken, if allowed, and encodes it into
  // its slot with the lock released; false when there was none to take.
  bool take_and_encode(std::unique_lock<std::mutex>& lock, MeshBlobScratch& scratch) {
    if (!may_take()) return false;
    const std::size_t index = next_++;
    Slot& slot = slots_[index];
    if (shapes_[index].bound > kLargestBlobAhead) {
      slot.state = State::left;
      return true;
    }
    slot.state = State::taken;
    held_ahead_ += shapes_[index].bound;
    Bytes bytes;
    if (!spare_.empty()) {
      bytes = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    std::exception_ptr error;
    std::uint32_t crc = 0;
    try {
      VectorOutput output(bytes);
      append_mesh_blob(*meshes_[index], shapes_[index], output, scratch);
      crc = crc32_of(bytes);  // while the blob is at hand
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    slot.bytes = std::move(bytes);
    slot.error = error;
    slot.crc = crc;
    slot.state = State::ready;
    changed_.notify_all();
    return true;
  }

  void help(const std::stop_token& stop) {
    MeshBlobScratch scratch;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, stop, [&] { return next_ >= slots_.size() || may_take(); });
      if (stop.stop_requested() || next_ >= slots_.size()) return;
      take_and_encode(lock, scratch);
    }
  }
};

// An entry whose writer runs ahead (PendingEntry::write_ahead), written
// into memory of its own by a thread of its own while the blobs before it
// are encoded: the writing thread would otherwise write it alone after the
// last blob, with the helpers idle.
class EntryAhead {
 public:
  // Null when the system gives no thread: the entry is then written in turn.
  static std::unique_ptr<EntryAhead> start(const PendingEntry& entry) {
    auto ahead = std::make_unique<EntryAhead>();
    try {
      ahead->thread_ = std::jthread([raw = ahead.get(), &entry] { raw->run(entry); });
    } catch (const std::system_error&) {
      return nullptr;
    }
    return ahead;
  }

  // The entry's bytes, once written.
  std::span<const std::uint8_t> bytes() {
    thread_.join();
    if (error_) std::rethrow_exception(error_);
    return bytes_;
  }

 private:
  void run(const PendingEntry& entry) {
    try {
      // Room for the hint, but not mapped in at once: the hint may be well
      // above the length, and every page mapped adds to the save's peak.
      detail::reserve_large(bytes_, static_cast<std::size_t>(entry.size_hint));
      VectorOutput out(bytes_);
      entry.write(out);
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  Bytes bytes_;
  std::exception_ptr error_;
  std::jthread thread_;  // last, so that it is joined before the rest goes
};

// Into a file, an entry is written ahead only up to this size hint: held in
// memory until its turn, a larger one would add its size to the save's
// working set, which stays a small part of the project's.
constexpr std::uint64_t kLargestEntryAheadOfAFile = 32ull << 20;

// Passes what is appended on to `out`, and what `keep` makes of it to
// `kept`.
class KeepingOutput final : public ByteOutput {
 public:
  KeepingOutput(ByteOutput& out, ByteOutput& kept, const PendingEntry& entry) : out_(out), kept_(kept), entry_(entry) {}
  void append(std::span<const std::uint8_t> bytes) override {
    out_.append(bytes);
    entry_.keep(bytes, kept_);
  }
  // The writers of kept entries only append.
  void overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override {
    out_.overwrite(position, bytes);
  }
  std::uint64_t position() const override { return out_.position(); }

 private:
  ByteOutput& out_;
  ByteOutput& kept_;
  const PendingEntry& entry_;
};

// An entry that is not a mesh blob, its head and data: from `ahead` when it
// was written ahead, else from its writer or its bytes.
void write_other_entry(std::string_view path, const PendingEntry& entry, EntryAhead* ahead, ByteOutput& out,
                       ByteOutput* others) {
  if (others != nullptr && entry.keep) {
    // Two lengths, one for each container.
    write_entry_head(out, path);
    write_entry_head(*others, path);
    const std::uint64_t length_at = out.position();
    put_entry_le(out, 0, 8);
    const std::uint64_t kept_length_at = others->position();
    put_entry_le(*others, 0, 8);
    KeepingOutput keeping(out, *others, entry);
    if (ahead != nullptr) {
      const std::span<const std::uint8_t> bytes = ahead->bytes();
      out.expect(bytes.size());
      keeping.append(bytes);
    } else if (entry.write) {
      entry.write(keeping);
    } else {
      keeping.append(entry.bytes);
    }
    write_length_at(out, length_at, out.position() - length_at - 8);
    write_length_at(*others, kept_length_at, others->position() - kept_length_at - 8);
    return;
  }
  std::optional<TeeOutput> tee;
  if (others != nullptr) tee.emplace(out, *others);
  ByteOutput& both = tee ? static_cast<ByteOutput&>(*tee) : out;
  write_entry_head(both, path);
  if (ahead != nullptr) {
    const std::span<const std::uint8_t> bytes = ahead->bytes();
    put_entry_le(both, bytes.size(), 8);
    out.expect(bytes.size());
    both.append(bytes);
  } else if (entry.write) {
    // The length goes in once the entry is written.
    const std::uint64_t length_at = both.position();
    put_entry_le(both, 0, 8);
    entry.write(both);
    write_length_at(both, length_at, both.position() - length_at - 8);
  } else {
    put_entry_le(both, entry.bytes.size(), 8);
    out.expect(entry.bytes.size());
    both.append(entry.bytes);
  }
}

void write_checked_entries(const PendingEntries& entries, const std::vector<MeshShape>& shapes, ByteOutput& out,
                           ByteOutput* others) {
  const auto magic = std::span(reinterpret_cast<const std::uint8_t*>(kContainerMagic.data()), kContainerMagic.size());
  out.append(magic);
  put_entry_le(out, entries.size(), 4);
  if (others != nullptr) {
    std::size_t count = 0;
    for (const auto& [path, entry] : entries) count += entry.mesh == nullptr ? 1 : 0;
    others->append(magic);
    put_entry_le(*others, count, 4);
  }
  std::vector<const Mesh*> meshes;
  for (const auto& [path, entry] : entries) {
    if (entry.mesh != nullptr) meshes.push_back(entry.mesh);
  }
  BlobsAhead blobs(std::move(meshes), shapes,
                   out.held() != nullptr ? std::numeric_limits<std::uint64_t>::max() : kBlobsAheadOfAFileBudget);
  std::map<const PendingEntry*, std::unique_ptr<EntryAhead>> ahead;
  if (blobs.helped()) {
    for (const auto& [path, entry] : entries) {
      if (!entry.write || !entry.write_ahead) continue;
      if (out.held() == nullptr && entry.size_hint > kLargestEntryAheadOfAFile) continue;
      ahead.emplace(&entry, EntryAhead::start(entry));
    }
  }
  std::size_t blob = 0;
  const std::size_t blob_count = blobs.count();
  MeshBlobScratch scratch;
  for (const auto& [path, entry] : entries) {
    if (entry.mesh != nullptr) {
      write_entry_head(out, path);
      const std::uint32_t crc = blobs.write(blob++, out, scratch);
      if (entry.crc != nullptr) *entry.crc = crc;
      // The blobs' tables (as large as the largest mesh's ids) go before
      // the entries after them are written: the manifest takes that memory
      // instead of more.
      if (blob == blob_count) scratch = MeshBlobScratch{};
      continue;
    }
    const auto written = ahead.find(&entry);
    write_other_entry(path, entry, written != ahead.end() ? written->second.get() : nullptr, out, others);
  }
}

}  // namespace

std::expected<void, ContainerError> write_pending_entries(const PendingEntries& entries, ByteOutput& out,
                                                          ByteOutput* others) {
  std::vector<MeshShape> shapes;
  auto bound = checked_size_bound(entries, shapes);
  if (!bound) return std::unexpected(bound.error());
  write_checked_entries(entries, shapes, out, others);
  return {};
}

std::expected<Bytes, ContainerError> write_pending_entries(const PendingEntries& entries) {
  std::vector<MeshShape> shapes;
  auto bound = checked_size_bound(entries, shapes);
  if (!bound) return std::unexpected(bound.error());
  Bytes out;
  detail::reserve_large(out, static_cast<std::size_t>(*bound));
  VectorOutput output(out);
  write_checked_entries(entries, shapes, output, nullptr);
  return out;
}

}  // namespace rulka::format
