/*
 * Measures a binary property list and writes it, so that both walks agree on every number, width
 * and byte. The counter adds up object sizes and reference slots and records which object each
 * given string stands for. A two-walk emitter takes its widths from those sums and replays the
 * string record, while a one-pass emitter shares strings through the counter's tables as it goes.
 * Objects gather in a chunk that is flushed to the output, with base_ marking how far the output
 * has got, and finish turns the noted object sizes into the offset table. A size computed in the
 * counter must match what the emitter writes for the same value.
 */
#include "plist/binary_emit.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "rulka/base/table_hash.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-16 code units of valid UTF-8 text: one per sequence, two for a
// four-byte sequence.
std::uint64_t utf16_units(std::string_view text) {
  std::uint64_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A lead byte of 0xF0 or more starts a sequence that needs a surrogate pair. Continuation
    // bytes (10xxxxxx) add nothing, so "é" (C3 A9) counts one unit, for C3 alone.
    if (byte >= 0xF0)
      units += 2;
    else if ((byte & 0xC0) != 0x80)
      units += 1;
  }
  return units;
}

// Must agree with BinaryPlistEmitter::integer: a marker byte plus 8 bytes for a negative, 16 for a
// magnitude above the signed 64-bit range, and otherwise the narrowest width. 300 takes 1 + 2 = 3
// bytes.
std::uint64_t integer_bytes(const PlistInteger& value) {
  if (value.negative) return 9;
  if (value.magnitude > 0x7FFFFFFFFFFFFFFFull) return 17;
  return 1 + plist_detail::width_for(value.magnitude);
}

// Upper-case digits are refused on purpose: the id is written back in lower case, so accepting
// them would change the text.
int lower_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The UUID whose lower-case hyphenated text `text` is, if it is one.
std::optional<Uuid> lower_case_uuid_text(std::string_view text) {
  // 32 digits and 4 hyphens. With the length fixed here, the reads below stay in range without
  // further checks.
  if (text.size() != 36) return std::nullopt;
  Uuid id;
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[at++] != '-') return std::nullopt;
    }
    const int high = lower_hex_digit(text[at]);
    const int low = lower_hex_digit(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    id.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    at += 2;
  }
  return id;
}

}  // namespace

// The power-of-two size lets mask_ pick a counter. 1000 strings ask for 4000 counters, rounded up
// to 4096, which take 1024 bytes at four to a byte.
void UuidRepeatFilter::reset(std::size_t strings) {
  // Four counters a string given, at least: a string that comes once finds
  // both of its counters raised by others about once in a hundred times.
  const std::size_t counters = std::bit_ceil(std::max<std::size_t>(4 * strings, 1024));
  mask_ = counters - 1;
  bytes_.assign(counters / 4, 0);
}

UuidRefTable::UuidRefTable() {
  seed_ = UuidMixSeed::of_process();
  grow(64);
}

// After the swap the old entries are in the local vector, and each is placed again because its
// slot depends on the new mask_. The capacity must leave an empty slot over, since slot_of probes
// until it meets one or the key.
void UuidRefTable::grow(std::size_t capacity) {
  std::vector<Slot> slots(std::bit_ceil(std::max<std::size_t>(capacity, 64)));
  slots_.swap(slots);
  mask_ = slots_.size() - 1;
  for (const Slot& slot : slots) {
    if (slot.ref != kEmpty) slots_[slot_of(slot.key)] = slot;
  }
}

void UuidRefTable::reserve(std::size_t count) {
  // Grows only past three quarters load. A table of 64 slots takes 48 ids as it is; for 100 it
  // asks for 134 and gets 256.
  if (4 * count > 3 * slots_.size()) grow(count + count / 3 + 1);
}

void UuidRefTable::reset(std::size_t count) {
  size_ = 0;
  // For 1000 ids this is 1334 rounded up to 2048, so a table of 2048 to 8192 slots is kept and
  // emptied in place.
  const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(count + count / 3 + 1, 64));
  // Much larger than wanted: clearing it would cost more than a new one.
  if (slots_.size() < wanted || slots_.size() > 4 * wanted) {
    // Emptied first so that grow finds no old entries to place again.
    slots_.clear();
    grow(wanted);
    return;
  }
  // The old keys may stay: slot_of tests ref before it compares a key.
  for (Slot& slot : slots_) slot.ref = kEmpty;
}

// A filter set by use_repeat_filter stays in force, so a caller whose next list has other strings
// must set it again or refill it.
void BinaryPlistCounter::clear(std::size_t distinct_uuids, std::size_t strings) {
  count_ = 0;
  fixed_bytes_ = 0;
  slots_ = 0;
  last_fixed_bytes_ = 0;
  last_slots_ = 0;
  string_refs_.clear();
  string_refs_.reserve(strings);
  texts_.clear();
  uuids_.reset(distinct_uuids);
}

std::expected<PlistRef, PlistError> BinaryPlistCounter::string(std::string_view text) {
  // Takes UUID text to the id table, so it shares an object with the same UUID given as bytes.
  // Such text is ASCII and needs no UTF-8 check.
  if (auto id = lower_case_uuid_text(text)) return uuid_string(*id);
  if (auto it = texts_.find(text); it != texts_.end()) return shared(it->second);
  if (!is_valid_utf8(text))
    return std::unexpected(PlistError{"binary property list writer: string is not valid UTF-8"});
  // The marker counts characters for ASCII but UTF-16 units otherwise, each unit taking two bytes.
  // 20 ASCII characters take a 3-byte marker and 20 bytes, 23 in all.
  const std::uint64_t bytes = is_ascii(text) ? plist_detail::marker_bytes(text.size()) + text.size()
                                             : plist_detail::marker_bytes(utf16_units(text)) + 2 * utf16_units(text);
  const PlistRef ref = add(bytes, 0);
  // The key is a view of the caller's characters, which must therefore stay in place while the
  // table is in use.
  texts_.emplace(text, ref);
  return shared(ref);
}

PlistRef BinaryPlistCounter::integer(PlistInteger value) { return add(integer_bytes(value), 0); }

PlistRef BinaryPlistCounter::other_scalar(const PlistValue& value) {
  if (const auto* data = std::get_if<PlistData>(&value.value)) {
    return add(plist_detail::marker_bytes(data->bytes.size()) + data->bytes.size(), 0);
  }
  if (std::holds_alternative<PlistDate>(value.value)) return add(9, 0);
  if (const auto* uid = std::get_if<PlistUid>(&value.value)) return add(1 + plist_detail::width_for(uid->value), 0);
  return add(1, 0);  // a boolean
}

// The last object's start is the end of the objects less its own size, and being the largest
// offset it sets the table's width. A lone empty dictionary gives 8 + 1 + 1 + 32 = 42 bytes. The
// emitter's constructor repeats these sums, so change both together.
std::uint64_t BinaryPlistCounter::encoded_size() const {
  const std::size_t ref_size = plist_detail::width_for(count_ - 1);
  const std::uint64_t area = fixed_bytes_ + slots_ * ref_size;
  const std::uint64_t last_offset = 8 + area - (last_fixed_bytes_ + last_slots_ * ref_size);
  const std::size_t offset_size = plist_detail::width_for(count_ == 0 ? 0 : last_offset);
  return 8 + area + count_ * offset_size + 32;
}

BinaryPlistEmitter::BinaryPlistEmitter(BinaryPlistCounter& counter, ByteOutput& out) : counter_(counter), out_(out) {
  const std::uint64_t count = counter.count_;
  ref_size_ = plist_detail::width_for(count - 1);
  const std::uint64_t area = counter.fixed_bytes_ + counter.slots_ * ref_size_;
  const std::uint64_t last_offset = 8 + area - (counter.last_fixed_bytes_ + counter.last_slots_ * ref_size_);
  offset_size_ = plist_detail::width_for(count == 0 ? 0 : last_offset);
  if (counter.chunk_.size() < kChunkSize) counter.chunk_.resize(kChunkSize);
  chunk_ = counter.chunk_.data();
  chunk_size_ = counter.chunk_.size();
  // The counter knows the exact number of objects, so a second walk that matches the first never
  // has to grow this list.
  if (counter.sizes_.size() < count) counter.sizes_.resize(static_cast<std::size_t>(count));
  counter.long_sizes_.clear();
  sizes_ = counter.sizes_.data();
  sizes_room_ = count;
  start_ = static_cast<std::size_t>(out.position());
  base_ = start_;
  zero_slots_ = out.held() == nullptr;
  in_place_ = out.held() != nullptr;
  if (in_place_) {
    // next_chunk flushes first, and flush gives back chunk_size_ - used_, which must be zero
    // before any room has been lent.
    chunk_size_ = 0;  // no room lent yet
    next_chunk();
  }
  std::memcpy(room(8), "bplist00", 8);
}

BinaryPlistEmitter::BinaryPlistEmitter(BinaryPlistCounter& memory, ByteOutput& out, const PlistOnePass& pass)
    : counter_(memory), out_(out), one_pass_(true) {
  memory.clear(pass.distinct_uuids, 0);
  // Fixed from the start, because references are stored during the walk and could not be widened
  // later.
  ref_size_ = pass.ref_size;
  // Offsets are kept at a width the whole list fits and narrowed at the end.
  offset_size_ = pass.bytes <= 0xFFFFFFFFull ? 4 : 8;
  if (memory.chunk_.size() < kChunkSize) memory.chunk_.resize(kChunkSize);
  chunk_ = memory.chunk_.data();
  chunk_size_ = memory.chunk_.size();
  if (memory.sizes_.size() < pass.objects) memory.sizes_.resize(static_cast<std::size_t>(pass.objects));
  memory.long_sizes_.clear();
  sizes_ = memory.sizes_.data();
  sizes_room_ = memory.sizes_.size();
  start_ = static_cast<std::size_t>(out.position());
  base_ = start_;
  zero_slots_ = out.held() == nullptr;
  in_place_ = out.held() != nullptr;
  if (in_place_) {
    chunk_size_ = 0;  // no room lent yet
    next_chunk();
  }
  std::memcpy(room(8), "bplist00", 8);
}

// The resize may move the list, so sizes_ has to be taken again. The floor of 64 lets an empty
// list grow at all.
void BinaryPlistEmitter::grow_sizes() {
  std::vector<std::uint8_t>& list = counter_.sizes_;
  list.resize(std::max<std::size_t>(2 * list.size(), 64));
  sizes_ = list.data();
  sizes_room_ = list.size();
}

// container() takes a container's slots in one piece, or sends them out whole through put_zeros,
// so a run still in the chunk is recognised by its first byte.
void BinaryPlistEmitter::fill_run(const PlistContainer& container, std::size_t first, std::span<const PlistRef> refs) {
  const std::size_t at = container.first_slot + first * ref_size_;
  if (at >= base_) {
    for (std::size_t i = 0; i < refs.size(); ++i) store_be(chunk_ + (at - base_) + i * ref_size_, refs[i], ref_size_);
    return;
  }
  // The part that went out with earlier chunks is replaced in pieces of a
  // chunk; whatever of the run is still in the chunk, in place.
  std::uint8_t piece[4096];
  // With 4-byte references a piece holds 1024 of them; each reference width divides 4096, so none
  // is cut.
  const std::size_t per_piece = sizeof piece / ref_size_;
  std::size_t i = 0;
  while (i < refs.size() && at + i * ref_size_ < base_) {
    const std::size_t flushed = (base_ - (at + i * ref_size_)) / ref_size_;
    const std::size_t n = std::min({per_piece, refs.size() - i, flushed});
    if (n == 0) break;
    for (std::size_t k = 0; k < n; ++k) store_be(piece + k * ref_size_, refs[i + k], ref_size_);
    out_.overwrite(at + i * ref_size_, std::span(piece, n * ref_size_));
    i += n;
  }
  for (; i < refs.size(); ++i) fill(container, first + i, refs[i]);
}

// Moves used_ into base_, so position() is the same before and after. In place, the zero
// chunk_size_ makes the next room() call ask for a new chunk.
void BinaryPlistEmitter::flush() {
  if (in_place_) {
    // What the chunk did not use goes.
    out_.give_back(chunk_size_ - used_);
    chunk_size_ = 0;
  } else if (used_ > 0) {
    out_.append(std::span(chunk_, used_));
  }
  base_ += used_;
  used_ = 0;
}

void BinaryPlistEmitter::next_chunk() {
  flush();
  if (!in_place_) return;
  if (std::uint8_t* const at = out_.extend(kChunkSize)) {
    chunk_ = at;
    chunk_size_ = kChunkSize;
    return;
  }
  // Out of reserved room: gathered apart and appended from here on.
  in_place_ = false;
  chunk_ = counter_.chunk_.data();
  chunk_size_ = counter_.chunk_.size();
}

// The flush keeps the output in order: bytes still in the chunk come before these. base_ is moved
// by hand because these bytes never pass through the chunk.
void BinaryPlistEmitter::put_large(std::span<const std::uint8_t> bytes) {
  flush();
  out_.append(bytes);
  base_ += bytes.size();
}

void BinaryPlistEmitter::put_zeros(std::size_t count) {
  flush();
  // The room is taken but not zeroed here; the slots get their bytes when the references are
  // filled.
  if (in_place_ && out_.extend(count) != nullptr) {
    base_ += count;
    return;
  }
  // The flush above has emptied the chunk, so its buffer is free to serve as the source of zeros.
  std::vector<std::uint8_t>& zeros = counter_.chunk_;
  std::memset(zeros.data(), 0, zeros.size());
  while (count > 0) {
    const std::size_t piece = std::min(count, zeros.size());
    out_.append(std::span(zeros.data(), piece));
    base_ += piece;
    count -= piece;
  }
}

void BinaryPlistEmitter::put_text(std::string_view text) {
  std::string units;
  std::uint8_t type = 0x5;
  std::uint64_t count = text.size();
  if (!is_ascii(text)) {
    // The count stays in UTF-16 units while text now views twice as many bytes: "é" gives marker
    // 0x61, then 00 E9.
    count = append_utf16be(units, text);
    text = units;
    type = 0x6;
  }
  std::uint8_t marker[10];
  const std::size_t marker_size = static_cast<std::size_t>(put_marker(marker, type, count) - marker);
  std::memcpy(room(marker_size), marker, marker_size);
  if (fits_chunk(text.size())) {
    std::memcpy(room(text.size()), text.data(), text.size());
  } else {
    put_large(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
}

std::expected<PlistRef, PlistError> BinaryPlistEmitter::string(std::string_view text) {
  if (auto id = lower_case_uuid_text(text)) return uuid_string(*id);
  if (one_pass_) {
    if (auto it = counter_.texts_.find(text); it != counter_.texts_.end()) return it->second;
    if (!is_valid_utf8(text))
      return std::unexpected(PlistError{"binary property list writer: string is not valid UTF-8"});
    const PlistRef ref = begin_object();
    counter_.texts_.emplace(text, ref);
    put_text(text);
    return ref;
  }
  // Both walks must give the same strings in the same order, since this reads the counter's record
  // one entry a call. A recorded ref equal to the next number marks a first use. The text is not
  // checked again, as the counter has already refused invalid UTF-8.
  const auto [ref, fresh] = next_string();
  if (fresh) {
    begin_object();
    put_text(text);
  }
  return ref;
}

PlistRef BinaryPlistEmitter::integer(PlistInteger value) {
  const PlistRef ref = begin_object();
  if (value.negative) {
    std::uint8_t* at = room(9);
    at[0] = 0x13;
    // Subtracting from zero gives the two's complement form: a magnitude of 5 becomes FF FF FF FF
    // FF FF FF FB.
    store_be(at + 1, 0 - value.magnitude, 8);
  } else if (value.magnitude > 0x7FFFFFFFFFFFFFFFull) {
    std::uint8_t* at = room(17);
    at[0] = 0x14;
    // The upper eight bytes are zero, so the value reads as positive; in an 8-byte integer its top
    // bit would make it negative.
    store_be(at + 1, 0, 8);
    store_be(at + 9, value.magnitude, 8);
  } else {
    const std::size_t width = plist_detail::width_for(value.magnitude);
    std::uint8_t* at = room(1 + width);
    // The low bits hold the base-two logarithm of the width: 300 needs two bytes and becomes 11 01
    // 2C.
    at[0] = static_cast<std::uint8_t>(0x10 | std::countr_zero(width));
    store_be(at + 1, value.magnitude, width);
  }
  return ref;
}

PlistRef BinaryPlistEmitter::other_scalar(const PlistValue& value) {
  const PlistRef ref = begin_object();
  if (const auto* data = std::get_if<PlistData>(&value.value)) {
    std::uint8_t marker[10];
    const std::size_t marker_size = static_cast<std::size_t>(put_marker(marker, 0x4, data->bytes.size()) - marker);
    std::memcpy(room(marker_size), marker, marker_size);
    const std::size_t size = data->bytes.size();
    if (fits_chunk(size)) {
      // An empty container's data() may be null, which memcpy must not be given even for zero
      // bytes.
      if (size > 0) std::memcpy(room(size), data->bytes.data(), size);
    } else {
      put_large(std::span(data->bytes.data(), size));
    }
  } else if (const auto* date = std::get_if<PlistDate>(&value.value)) {
    std::uint8_t* at = room(9);
    at[0] = 0x33;
    store_be(at + 1, std::bit_cast<std::uint64_t>(date->seconds), 8);
  } else if (const auto* uid = std::get_if<PlistUid>(&value.value)) {
    const std::size_t width = plist_detail::width_for(uid->value);
    std::uint8_t* at = room(1 + width);
    // Unlike an integer's marker, this one holds the width less one: 0x80, 0x81, 0x83 or 0x87.
    at[0] = static_cast<std::uint8_t>(0x80 | (width - 1));
    store_be(at + 1, uid->value, width);
  } else {
    *room(1) = std::get<bool>(value.value) ? 0x09 : 0x08;
  }
  return ref;
}

// Each offset is the one before plus that object's size. Sizes of 5, 300 and 9 give offsets 8, 13
// and 313, with the 300 read from long_sizes_.
template <std::size_t Width>
void BinaryPlistEmitter::put_offsets(std::uint64_t count) {
  // At a fixed width and a chunk at a time: a mesh's table has millions of
  // entries, and a width or room check per entry costs more than its store.
  std::uint64_t offset = first_begin_ - start_;
  // Long sizes were noted in object order, so a cursor moving forward finds each one without
  // comparing refs.
  std::size_t long_at = 0;
  std::uint8_t* const chunk = counter_.chunk_.data();
  const std::uint64_t per_chunk = counter_.chunk_.size() / Width;
  const std::vector<std::pair<PlistRef, std::uint64_t>>& long_sizes = counter_.long_sizes_;
  for (std::uint64_t first = 0; first < count; first += per_chunk) {
    const std::uint64_t n = std::min(per_chunk, count - first);
    const std::uint8_t* const sizes = sizes_ + first;
    std::uint8_t* at = chunk;
    for (std::uint64_t i = 0; i < n; ++i, at += Width) {
      store_be(at, offset, Width);
      const std::uint8_t size = sizes[i];
      offset += size != kLongSize ? size : long_sizes[long_at++].second;
    }
    out_.append(std::span(chunk, static_cast<std::size_t>(n * Width)));
  }
}

void BinaryPlistEmitter::finish(PlistRef top) {
  // In one pass the counter's own count stays at zero after clear, so the number of objects comes
  // from next_.
  const std::uint64_t count = one_pass_ ? next_ : counter_.count_;
  const std::uint64_t table = position() - start_;
  // An object's size is otherwise noted when the next one begins, and the last has no successor.
  if (next_ > 0) note_size(next_ - 1, position() - last_begin_);
  flush();
  // The table at the width its largest offset needs (a measured list knows
  // it already), made from the sizes a chunk at a time.
  if (one_pass_) offset_size_ = plist_detail::width_for(count == 0 ? 0 : last_begin_ - start_);
  switch (offset_size_) {
    case 1: put_offsets<1>(count); break;
    case 2: put_offsets<2>(count); break;
    case 4: put_offsets<4>(count); break;
    default: put_offsets<8>(count); break;
  }
  // The first six bytes stay zero; the two widths follow, then the object count, the root and the
  // table's offset from "bplist00".
  std::uint8_t trailer[32] = {};
  trailer[6] = static_cast<std::uint8_t>(offset_size_);
  trailer[7] = static_cast<std::uint8_t>(ref_size_);
  store_be(trailer + 8, count, 8);
  store_be(trailer + 16, top, 8);
  store_be(trailer + 24, table, 8);
  out_.append(std::span(trailer, 32));
}

}  // namespace rulka::format
