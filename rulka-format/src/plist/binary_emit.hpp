#pragma once
// Writes the binary property-list form straight from a writer's own data, in
// two walks over it and without a value tree or an object table.
//
// A writer walks its data twice in the same order: first with a
// BinaryPlistCounter, which numbers the objects, shares equal strings and
// measures every byte, then with a BinaryPlistEmitter made from that counter,
// which appends the objects to the output in order. Both offer the same
// calls; a walk written as a template over them describes the list once.
//
// A writer that knows the width of the object references beforehand (from
// bounds on the object count that fall within one width) walks once: an
// emitter made for one pass shares the strings itself and sizes the offset
// table at the end. The bytes are those of the two walks.
//
// Numbering: objects are numbered in the order they are given. A container
// is numbered before its elements and gets one reference slot per element (a
// dictionary: its keys, then its values), which the walk fills once it has
// numbered the element. Equal strings share the object of their first use; a
// UUID given as bytes is the same string as its lower-case hyphenated text.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plist/byte_output.hpp"
#include "rulka/base/id_hash.hpp"
#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/format/plist/plist.hpp"

namespace rulka::format {

using PlistRef = std::uint64_t;

// The hash of the sharing tables below: one wide multiply of the id's two
// halves, each keyed by the process's seed. Ids are random, so that spreads
// them as well as a full mixer does at a fraction of its cost (a mesh asks
// for several hashes of each of millions of ids); the seed still keeps
// crafted ids from being lined up on one slot.
struct UuidMixSeed {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  static UuidMixSeed of_process() {
    const std::uint64_t seed = table_seed();
    return {seed, mix64(seed ^ 0x9E3779B97F4A7C15ull)};
  }
};
inline std::uint64_t uuid_mix(const UuidMixSeed& seed, const Uuid& id) {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  std::memcpy(&lo, id.bytes.data(), 8);
  std::memcpy(&hi, id.bytes.data() + 8, 8);
  __extension__ typedef unsigned __int128 Wide;
  const Wide product = static_cast<Wide>(lo ^ seed.low) * (hi ^ seed.high);
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Id to string object, for sharing. Open addressing over a power-of-two
// table, growing at three quarters load: a mesh gives hundreds of thousands of ids, too
// many for a node per id. Key and ref share a slot, so a probe touches one
// cache line. The hash is keyed per process so crafted ids cannot force long
// probe chains; only lookups are made, never a walk in table order.
class UuidRefTable {
 public:
  UuidRefTable();
  void reserve(std::size_t count);
  // Empties the table for about `count` ids, keeping its memory when that
  // suits the count: a package's meshes are encoded one after another, and
  // fresh memory for each costs more than the encoding.
  void reset(std::size_t count);
  // The ref stored for `id`, or `ref` after storing it for a new id; `added`
  // tells which.
  PlistRef find_or_add(const Uuid& id, PlistRef ref, bool& added);
  // Starts loading the slot `id` hashes to, for a lookup soon after: the
  // table of a big mesh is far larger than the caches.
  void prefetch(const Uuid& id) const {
    prefetch_for_read(&slots_[static_cast<std::size_t>(uuid_mix(seed_, id)) & mask_]);
  }
  std::optional<PlistRef> find(const Uuid& id) const {
    const Slot& slot = slots_[slot_of(id)];
    if (slot.ref == kEmpty) return std::nullopt;
    return slot.ref;
  }

 private:
  // Refs are kept in 32 bits: a slot of 20 bytes instead of 24, and a
  // million-face mesh's table is 160 MB, not 192. No list holds 2^32 - 1
  // objects (each takes a byte at least, and a package is far smaller).
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  struct Slot {
    Uuid key;
    std::uint32_t ref = kEmpty;  // kEmpty marks an empty slot
  };
  std::size_t slot_of(const Uuid& id) const;
  void grow(std::size_t capacity);

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;  // slots_.size() - 1, a power of two less one
  std::size_t size_ = 0;
  UuidMixSeed seed_;
};

// Which UUID strings of a list may be given more than once: a counting
// filter over every string the list will give, two saturating two-bit
// counters per string. A string it says comes once comes once, so a writer
// need not keep it for sharing; one it says may repeat is kept (most that
// come once are told so; a few share counters with others). For a mesh the
// ids that repeat are its vertices' (its records' own ids come once), so
// the sharing table holds those instead of every id: a million-face mesh's
// table takes 40 MB and this filter 16, where the table alone took 160 MB.
class UuidRepeatFilter {
 public:
  // Empties the filter for about `strings` strings (repeats included).
  void reset(std::size_t strings);
  void add(const Uuid& id) {
    const auto [a, b] = positions(id);
    bump(a);
    bump(b);
  }
  bool may_repeat(const Uuid& id) const {
    const auto [a, b] = positions(id);
    return count(a) >= 2 && count(b) >= 2;
  }
  // Starts loading the counters of `id`, for an add soon after.
  void prefetch(const Uuid& id) const { prefetch_for_read(&bytes_[positions(id).first >> 2]); }

 private:
  // Both counters of an id lie in one cache line of 256 counters: one
  // memory access an id instead of two.
  static constexpr std::size_t kLineCounters = 256;
  std::pair<std::size_t, std::size_t> positions(const Uuid& id) const {
    const std::uint64_t h = uuid_mix(seed_, id);
    const std::size_t line = (static_cast<std::size_t>(h) & mask_) & ~(kLineCounters - 1);
    return {line | ((h >> 32) & (kLineCounters - 1)), line | ((h >> 44) & (kLineCounters - 1))};
  }
  unsigned count(std::size_t i) const { return (bytes_[i >> 2] >> ((i & 3) * 2)) & 3u; }
  void bump(std::size_t i) {
    if (count(i) < 2) bytes_[i >> 2] = static_cast<std::uint8_t>(bytes_[i >> 2] + (1u << ((i & 3) * 2)));
  }

  std::vector<std::uint8_t> bytes_;  // four counters a byte
  std::size_t mask_ = 0;             // counters - 1, a power of two less one
  UuidMixSeed seed_ = UuidMixSeed::of_process();
};

struct PlistContainer {
  PlistRef ref = 0;
  std::size_t first_slot = 0;  // emitter: the byte position of the first reference
};

class BinaryPlistCounter {
 public:
  // Fails on text that is not UTF-8.
  std::expected<PlistRef, PlistError> string(std::string_view text);
  PlistRef uuid_string(const Uuid& id);
  // Loading ahead in two steps: the filter's counters of the id
  // (prefetch_uuid_early), then, a few records later, the table's slot when
  // the counters say it will be asked (prefetch_uuid).
  void prefetch_uuid_early(const Uuid& id) const {
    if (repeats_ != nullptr) repeats_->prefetch(id);
  }
  void prefetch_uuid(const Uuid& id) const {
    if (repeats_ == nullptr || repeats_->may_repeat(id)) uuids_.prefetch(id);
  }
  // The filter over the strings of the list about to be given (it must
  // outlive their counting or writing), or none: strings it says come once
  // are numbered without the sharing table.
  void use_repeat_filter(const UuidRepeatFilter* repeats) { repeats_ = repeats; }
  PlistRef real(double) { return add(9, 0); }
  PlistRef integer(PlistInteger value);
  // A boolean, data, date or uid value.
  PlistRef other_scalar(const PlistValue& value);
  PlistContainer array(std::size_t count) { return container(count, count); }
  PlistContainer dictionary(std::size_t count) { return container(count, 2 * count); }
  // A dictionary of N reals under keys numbered already (a vector's): what
  // dictionary(N), N key fills, then N reals and their fills give.
  template <std::size_t N>
  PlistRef real_dictionary(const std::array<PlistRef, N>&, const std::array<double, N>&) {
    const PlistRef ref = container(N, 2 * N).ref;
    for (std::size_t i = 0; i < N; ++i) add(9, 0);
    return ref;
  }
  void fill(const PlistContainer&, std::size_t, PlistRef) {}
  void fill_run(const PlistContainer&, std::size_t, std::span<const PlistRef>) {}
  // Bytes the emitter will write for what was counted: header, objects,
  // offset table and trailer.
  std::uint64_t encoded_size() const;
  // Hints: about how many distinct UUID strings, and how many strings in
  // all (counting repeats), will be given.
  void reserve_strings(std::size_t distinct_uuids, std::size_t strings) {
    uuids_.reserve(distinct_uuids);
    string_refs_.reserve(strings);
  }
  // Forgets everything counted, keeping the memory for the next list; the
  // hints are as for reserve_strings.
  void clear(std::size_t distinct_uuids, std::size_t strings);

 private:
  friend class BinaryPlistEmitter;

  PlistRef add(std::uint64_t fixed_bytes, std::uint64_t slots);
  PlistContainer container(std::size_t count, std::size_t slots);
  PlistRef shared(PlistRef ref);

  PlistRef count_ = 0;
  std::uint64_t fixed_bytes_ = 0;  // every object's bytes but its references
  std::uint64_t slots_ = 0;        // references of all containers
  std::uint64_t last_fixed_bytes_ = 0;
  std::uint64_t last_slots_ = 0;
  // For each string given, in order: the object it stands for.
  std::vector<PlistRef> string_refs_;
  std::unordered_map<std::string_view, PlistRef> texts_;
  UuidRefTable uuids_;
  const UuidRepeatFilter* repeats_ = nullptr;
  // Working memory of the emitter, kept for the next list.
  std::vector<std::uint8_t> chunk_;
  std::vector<std::uint8_t> sizes_;
  std::vector<std::pair<PlistRef, std::uint64_t>> long_sizes_;
};

// What an emitter needs to write a list it has not measured.
struct PlistOnePass {
  std::size_t ref_size = 1;        // the width of the count the walk will give (width_for(count - 1))
  std::uint64_t objects = 0;       // at least the number of objects
  std::uint64_t bytes = 0;         // at least the list's size
  std::size_t distinct_uuids = 0;  // about how many different UUID strings
};

class BinaryPlistEmitter {
 public:
  // Appends the whole list the counter measured to `out`, in order, and
  // writes its header; nothing else may be appended to `out` until `finish`.
  // The counter lends its working memory and must not be used again until
  // then.
  BinaryPlistEmitter(BinaryPlistCounter& counter, ByteOutput& out);
  // Appends a list nothing measured, numbering and sharing as the counter
  // would, with references of `pass.ref_size` bytes. `memory` (a counter's
  // tables) is cleared and lent as above. Texts given to `string` must
  // outlive the emitter.
  BinaryPlistEmitter(BinaryPlistCounter& memory, ByteOutput& out, const PlistOnePass& pass);
  BinaryPlistEmitter(const BinaryPlistEmitter&) = delete;
  BinaryPlistEmitter& operator=(const BinaryPlistEmitter&) = delete;

  std::expected<PlistRef, PlistError> string(std::string_view text);
  PlistRef uuid_string(const Uuid& id);
  // Two walks: the counter already found every id.
  void prefetch_uuid_early(const Uuid& id) const {
    if (one_pass_) counter_.prefetch_uuid_early(id);
  }
  void prefetch_uuid(const Uuid& id) const {
    if (one_pass_) counter_.prefetch_uuid(id);
  }

  // For a writer that lays out whole records of a fixed shape itself (one
  // pass only): the object a UUID string given before shares, or none when
  // it would be new here; the object of a UUID string about to be numbered
  // `ref`, `fresh` when it is new (then the caller writes it as `ref`); and
  // the next `count` objects, `bytes` in all, the last `last_bytes` of them,
  // numbered at once. The caller stores the sizes of all but the last (each
  // below 255) at `sizes` and every byte of them, references filled, at
  // `bytes`, before anything else is given.
  bool one_pass() const { return one_pass_; }
  std::size_t ref_size() const { return ref_size_; }
  std::optional<PlistRef> given_uuid(const Uuid& id) const {
    const UuidRepeatFilter* repeats = counter_.repeats_;
    if (repeats != nullptr && !repeats->may_repeat(id)) return std::nullopt;
    return counter_.uuids_.find(id);
  }
  PlistRef take_uuid(const Uuid& id, PlistRef ref, bool& fresh) {
    const UuidRepeatFilter* repeats = counter_.repeats_;
    if (repeats != nullptr && !repeats->may_repeat(id)) {
      fresh = true;
      return ref;
    }
    return counter_.uuids_.find_or_add(id, ref, fresh);
  }
  struct ObjectsRoom {
    std::uint8_t* bytes;
    std::uint8_t* sizes;
  };
  ObjectsRoom put_objects(std::size_t count, std::size_t bytes, std::size_t last_bytes);
  // A UUID string object (plist_detail::kUuidStringBytes) at `at`.
  static void store_uuid_string(std::uint8_t* at, const Uuid& id) {
    at[0] = 0x5F;  // a string of 15 or more characters, then its count
    at[1] = 0x10;
    at[2] = 36;
    write_uuid_text(at + 3, id, false);
  }
  PlistRef real(double value);
  PlistRef integer(PlistInteger value);
  PlistRef other_scalar(const PlistValue& value);
  PlistContainer array(std::size_t count);
  PlistContainer dictionary(std::size_t count);
  // The same bytes as the counter's real_dictionary describes, written in
  // one step: a mesh has a few of these per record.
  template <std::size_t N>
  PlistRef real_dictionary(const std::array<PlistRef, N>& keys, const std::array<double, N>& values) {
    switch (ref_size_) {
      case 1: return real_dictionary_at<1>(keys, values);
      case 2: return real_dictionary_at<2>(keys, values);
      case 4: return real_dictionary_at<4>(keys, values);
      default: return real_dictionary_at<8>(keys, values);
    }
  }
  void fill(const PlistContainer& container, std::size_t slot, PlistRef ref) {
    const std::size_t at = container.first_slot + slot * ref_size_;
    if (at >= base_) {
      store_be(chunk_ + (at - base_), ref, ref_size_);
      return;
    }
    // Its container went out with an earlier chunk.
    std::uint8_t bytes[8];
    store_be(bytes, ref, ref_size_);
    out_.overwrite(at, std::span(bytes, ref_size_));
  }
  // Slots `first` on of `container`, all at once: a long list's references
  // often lie in output the chunk has left.
  void fill_run(const PlistContainer& container, std::size_t first, std::span<const PlistRef> refs);

  // Writes the offset table and the trailer naming `top` as the root.
  void finish(PlistRef top);
  // The objects numbered so far.
  std::uint64_t objects() const { return next_; }

  // `value` as `width` (1, 2, 4 or 8) big-endian bytes at `at`.
  static void store_be(std::uint8_t* at, std::uint64_t value, std::size_t width);

 private:
  // Numbers the next object and records where it starts.
  PlistRef begin_object();
  // The shared string object of the next string given, and whether it is
  // new here (then the caller writes it).
  std::pair<PlistRef, bool> next_string();
  // Room for `bytes` more at the end of the chunk; returns where they go.
  // Larger pieces than a chunk holds go through put_large.
  std::uint8_t* room(std::size_t bytes) {
    if (used_ + bytes > chunk_size_) [[unlikely]]
      next_chunk();
    std::uint8_t* at = chunk_ + used_;
    used_ += bytes;
    return at;
  }
  // Sends the chunk's bytes on; an output written in place keeps them where
  // they lie and is given no room until next_chunk.
  void flush();
  void next_chunk();
  // Bytes appended to the output directly; without `bytes`, `count` zero
  // bytes (reference slots filled later).
  void put_large(std::span<const std::uint8_t> bytes);
  void put_zeros(std::size_t count);
  bool fits_chunk(std::size_t bytes) const { return bytes <= kChunkSize / 4; }
  std::size_t position() const { return base_ + used_; }
  static std::uint8_t* put_marker(std::uint8_t* at, std::uint8_t type, std::uint64_t count);
  void put_text(std::string_view text);
  PlistContainer container(std::uint8_t type, std::size_t count, std::size_t slots);

  // The offset table of `count` objects, each `Width` bytes.
  template <std::size_t Width>
  void put_offsets(std::uint64_t count);

  // Numbers an object past the size list's room (one pass only).
  void grow_sizes();
  // Notes that object `ref` takes `size` bytes.
  void note_size(PlistRef ref, std::uint64_t size) {
    if (size < kLongSize) [[likely]] {
      sizes_[ref] = static_cast<std::uint8_t>(size);
      return;
    }
    sizes_[ref] = kLongSize;
    counter_.long_sizes_.emplace_back(ref, size);
  }

  template <std::size_t RefSize, std::size_t N>
  PlistRef real_dictionary_at(const std::array<PlistRef, N>& keys, const std::array<double, N>& values) {
    static_assert(N < 15);
    constexpr std::size_t kBytes = 1 + 2 * N * RefSize + 9 * N;
    while (next_ + N + 1 > sizes_room_) grow_sizes();
    std::uint8_t* const at = room(kBytes);
    const std::size_t begin = base_ + static_cast<std::size_t>(at - chunk_);
    const PlistRef ref = next_;
    if (ref > 0) {
      note_size(ref - 1, begin - last_begin_);
    } else {
      first_begin_ = begin;
    }
    at[0] = static_cast<std::uint8_t>(0xD0 | N);
    note_size(ref, 1 + 2 * N * RefSize);
    for (std::size_t i = 0; i < N; ++i) {
      store_be(at + 1 + i * RefSize, keys[i], RefSize);
      store_be(at + 1 + (N + i) * RefSize, ref + 1 + i, RefSize);
      std::uint8_t* const real = at + 1 + 2 * N * RefSize + 9 * i;
      real[0] = 0x23;
      store_be(real + 1, std::bit_cast<std::uint64_t>(values[i]), 8);
      if (i + 1 < N) sizes_[ref + 1 + i] = 9;
    }
    last_begin_ = begin + 1 + 2 * N * RefSize + 9 * (N - 1);
    next_ += N + 1;
    return ref;
  }

  BinaryPlistCounter& counter_;
  ByteOutput& out_;
  bool one_pass_ = false;
  // The newest bytes are gathered in a small chunk that stays in cache and
  // are appended to `out_` a chunk at a time: the output is written once,
  // in order, and never zero-filled first. An output in memory with room
  // reserved lends its own room as the chunk instead (in_place_), so the
  // bytes are not copied. `chunk_` holds the bytes from output position
  // `base_` on.
  static constexpr std::size_t kChunkSize = std::size_t{64} << 10;
  std::uint8_t* chunk_ = nullptr;
  std::size_t chunk_size_ = 0;
  bool in_place_ = false;
  bool zero_slots_ = true;  // the output does not hold its bytes (container())
  std::size_t used_ = 0;
  std::size_t base_ = 0;
  // The size of every object but the newest, a byte each (kLongSize for
  // one of that many bytes or more, whose size is in the counter's
  // long_sizes_, in order): the offset table follows from them and is
  // written after the objects. The offsets themselves would take four
  // bytes an object as they are written (144 MB for a million-face mesh).
  static constexpr std::uint8_t kLongSize = 0xFF;
  std::uint8_t* sizes_ = nullptr;
  std::uint64_t sizes_room_ = 0;  // objects the list has room for
  std::size_t first_begin_ = 0;   // where object 0 begins
  std::size_t last_begin_ = 0;    // where the newest object begins
  std::size_t start_ = 0;         // where "bplist00" begins
  std::size_t ref_size_ = 1;
  std::size_t offset_size_ = 1;
  PlistRef next_ = 0;
  std::size_t next_string_ = 0;
};

namespace plist_detail {

// The fewest bytes (1, 2, 4 or 8) that hold `max_value`.
inline std::size_t width_for(std::uint64_t max_value) {
  if (max_value <= 0xFF) return 1;
  if (max_value <= 0xFFFF) return 2;
  if (max_value <= 0xFFFFFFFFull) return 4;
  return 8;
}

// The marker byte, and for 15 or more an integer object holding the count.
inline std::uint64_t marker_bytes(std::uint64_t count) { return count < 15 ? 1 : 2 + width_for(count); }

inline constexpr std::uint64_t kUuidStringBytes = 3 + 36;  // marker, count 36 as a 1-byte integer, text

}  // namespace plist_detail

// Defined here so that a writer's walk compiles them in: a mesh gives a few
// million objects.

inline std::size_t UuidRefTable::slot_of(const Uuid& id) const {
  std::size_t i = static_cast<std::size_t>(uuid_mix(seed_, id)) & mask_;
  while (slots_[i].ref != kEmpty && slots_[i].key != id) i = (i + 1) & mask_;
  return i;
}

inline PlistRef UuidRefTable::find_or_add(const Uuid& id, PlistRef ref, bool& added) {
  std::size_t slot = slot_of(id);
  added = slots_[slot].ref == kEmpty;
  if (!added) return slots_[slot].ref;
  if (4 * (size_ + 1) > 3 * (mask_ + 1)) {
    grow(2 * slots_.size());
    slot = slot_of(id);
  }
  // Beyond any memory a list that long would take.
  if (ref >= kEmpty) throw std::bad_alloc();
  slots_[slot] = Slot{id, static_cast<std::uint32_t>(ref)};
  ++size_;
  return ref;
}

inline PlistRef BinaryPlistCounter::add(std::uint64_t fixed_bytes, std::uint64_t slots) {
  fixed_bytes_ += fixed_bytes;
  slots_ += slots;
  last_fixed_bytes_ = fixed_bytes;
  last_slots_ = slots;
  return count_++;
}

inline PlistRef BinaryPlistCounter::shared(PlistRef ref) {
  string_refs_.push_back(ref);
  return ref;
}

inline PlistRef BinaryPlistCounter::uuid_string(const Uuid& id) {
  bool added = true;
  const PlistRef ref =
      repeats_ != nullptr && !repeats_->may_repeat(id) ? count_ : uuids_.find_or_add(id, count_, added);
  if (added) add(plist_detail::kUuidStringBytes, 0);
  return shared(ref);
}

inline PlistContainer BinaryPlistCounter::container(std::size_t count, std::size_t slots) {
  return PlistContainer{add(plist_detail::marker_bytes(count), slots), 0};
}

inline void BinaryPlistEmitter::store_be(std::uint8_t* at, std::uint64_t value, std::size_t width) {
  switch (width) {
    case 1: *at = static_cast<std::uint8_t>(value); return;
    case 2: {
      const auto word = static_cast<std::uint16_t>(value);
      const std::uint16_t be = std::endian::native == std::endian::little ? std::byteswap(word) : word;
      std::memcpy(at, &be, 2);
      return;
    }
    case 4: {
      const auto word = static_cast<std::uint32_t>(value);
      const std::uint32_t be = std::endian::native == std::endian::little ? std::byteswap(word) : word;
      std::memcpy(at, &be, 4);
      return;
    }
    default: {
      const std::uint64_t be = std::endian::native == std::endian::little ? std::byteswap(value) : value;
      std::memcpy(at, &be, 8);
      return;
    }
  }
}

inline PlistRef BinaryPlistEmitter::begin_object() {
  if (next_ >= sizes_room_) [[unlikely]]
    grow_sizes();
  const std::size_t begin = position();
  if (next_ > 0) [[likely]] {
    note_size(next_ - 1, begin - last_begin_);
  } else {
    first_begin_ = begin;
  }
  last_begin_ = begin;
  return next_++;
}

inline std::pair<PlistRef, bool> BinaryPlistEmitter::next_string() {
  const PlistRef ref = counter_.string_refs_[next_string_++];
  return {ref, ref == next_};
}

// Writes at most 10 bytes.
inline std::uint8_t* BinaryPlistEmitter::put_marker(std::uint8_t* at, std::uint8_t type, std::uint64_t count) {
  if (count < 15) {
    *at++ = static_cast<std::uint8_t>(type << 4 | count);
    return at;
  }
  *at++ = static_cast<std::uint8_t>(type << 4 | 0x0F);
  const std::size_t width = plist_detail::width_for(count);
  *at++ = static_cast<std::uint8_t>(0x10 | std::countr_zero(width));
  store_be(at, count, width);
  return at + width;
}

inline PlistRef BinaryPlistEmitter::uuid_string(const Uuid& id) {
  PlistRef ref = 0;
  bool fresh = false;
  if (one_pass_) {
    const UuidRepeatFilter* repeats = counter_.repeats_;
    if (repeats != nullptr && !repeats->may_repeat(id)) {
      ref = next_;
      fresh = true;
    } else {
      ref = counter_.uuids_.find_or_add(id, next_, fresh);
    }
  } else {
    std::tie(ref, fresh) = next_string();
  }
  if (fresh) {
    begin_object();
    store_uuid_string(room(plist_detail::kUuidStringBytes), id);
  }
  return ref;
}

inline BinaryPlistEmitter::ObjectsRoom BinaryPlistEmitter::put_objects(std::size_t count, std::size_t bytes,
                                                                       std::size_t last_bytes) {
  while (next_ + count > sizes_room_) grow_sizes();
  std::uint8_t* const at = room(bytes);
  const std::size_t begin = base_ + static_cast<std::size_t>(at - chunk_);
  if (next_ > 0) [[likely]] {
    note_size(next_ - 1, begin - last_begin_);
  } else {
    first_begin_ = begin;
  }
  last_begin_ = begin + bytes - last_bytes;
  std::uint8_t* const sizes = sizes_ + next_;
  next_ += count;
  return {at, sizes};
}

inline PlistRef BinaryPlistEmitter::real(double value) {
  const PlistRef ref = begin_object();
  std::uint8_t* at = room(9);
  at[0] = 0x23;
  store_be(at + 1, std::bit_cast<std::uint64_t>(value), 8);
  return ref;
}

inline PlistContainer BinaryPlistEmitter::container(std::uint8_t type, std::size_t count, std::size_t slots) {
  const PlistRef ref = begin_object();
  // The marker straight into the chunk: copied from a buffer of its own,
  // its few bytes cost a call for every container.
  std::uint8_t* const at = room(10);
  used_ -= 10 - static_cast<std::size_t>(put_marker(at, type, count) - at);
  const std::size_t first = position();
  // The references are filled in as the elements are numbered. Until then
  // they are zeros, where they may leave in a chunk before they are filled
  // for an output that does not hold what it is given: one that sums what
  // it is given (a file) counts on that (see package/package_writer.cpp).
  const std::size_t bytes = slots * ref_size_;
  if (fits_chunk(bytes)) {
    std::uint8_t* const slots_at = room(bytes);
    if (zero_slots_) std::memset(slots_at, 0, bytes);
  } else {
    put_zeros(bytes);
  }
  return PlistContainer{ref, first};
}

inline PlistContainer BinaryPlistEmitter::array(std::size_t count) { return container(0xA, count, count); }

inline PlistContainer BinaryPlistEmitter::dictionary(std::size_t count) { return container(0xD, count, 2 * count); }

}  // namespace rulka::format
