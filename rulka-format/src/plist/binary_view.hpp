#pragma once
// A binary property list read where it lies. `open` checks every object
// reachable from the top exactly as parse_binary_plist does (the same checks
// in the same order, so the same first error) without building a value tree;
// the objects are then read from the bytes on demand. A reader of a big list
// (a mesh blob) saves the tree's allocations this way.
//
// A reader that walks the whole list anyway can skip that separate pass:
// `open_unchecked` checks only the header and trailer, and a `Reach` checks
// each object when the reader first gets to it (CheckingNode), with the
// same per-object checks and budgets as the full check. What a reach cannot
// settle it leaves to `check_all`, the full check: which error comes first
// when a check fails, and every object the reader did not get to.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plist/big_endian.hpp"
#include "rulka/format/plist/plist.hpp"

namespace rulka::format {

namespace detail {

constexpr std::size_t kPlistHeaderSize = 8;

// The state of a checking reader that each object visit reads and spends:
// in the open, so that the visits of the usual objects are made inline.
struct ReaderCounters {
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_size_ = 0;
  std::size_t ref_size_ = 0;
  std::size_t table_ = 0;
  std::uint64_t object_count_ = 0;
  std::uint64_t values_left_ = 0;
  std::uint64_t bytes_left_ = 0;
  std::vector<std::uint64_t> text_checked_;  // one bit per object
  std::vector<std::uint64_t> reached_;
  // Keys a key visit let pass, by object number, with the bytes each visit spends.
  struct PassedKey {
    std::uint64_t index = ~std::uint64_t{0};
    std::uint64_t bytes = 0;
  };
  std::array<PassedKey, 32> passed_keys_{};
  // Strings visited again (a vertex's id, which its edges and faces list)
  // since they passed, by object number: where each lies and its length.
  struct PassedString {
    std::uint64_t index = ~std::uint64_t{0};
    std::size_t offset = 0;
    std::uint32_t count = 0;
    std::uint32_t marker_bytes = 0;  // from the offset to the text
  };
  static constexpr std::size_t kPassedStrings = 4096;
  std::vector<PassedString> passed_strings_;  // kPassedStrings of them, for a reach

  bool text_checked(std::uint64_t index) const {
    return (text_checked_[static_cast<std::size_t>(index / 64)] >> (index % 64) & 1) != 0;
  }
};

class BinaryPlistReader;

}  // namespace detail

class BinaryPlistView {
 public:
  // `bytes` must outlive the view and its nodes.
  static std::expected<BinaryPlistView, PlistError> open(std::span<const std::uint8_t> bytes);
  // The header and trailer checked, the objects not.
  static std::expected<BinaryPlistView, PlistError> open_unchecked(std::span<const std::uint8_t> bytes);
  // The check `open` makes, with its first error.
  std::expected<void, PlistError> check_all() const;
  // The same check; the number of objects of the list that nothing
  // reachable from the top refers to. A writer stores none such: they are
  // what a damaged count or reference cut off.
  std::expected<std::uint64_t, PlistError> check_all_unreached() const;

  enum class Kind : std::uint8_t { Dictionary, Array, String, Real, Integer, Other };

  class CheckingNode;

  // One object of a checked list.
  class Node {
   public:
    // Inline, as the accessors below: a mesh reader asks them of every
    // object, millions of times.
    Kind kind() const {
      switch (view_->bytes_[offset_] >> 4) {
        case 0x1: return Kind::Integer;
        case 0x2: return Kind::Real;
        case 0x5:
        case 0x6: return Kind::String;
        case 0xA:
        case 0xC: return Kind::Array;
        case 0xD: return Kind::Dictionary;
        default: return Kind::Other;
      }
    }
    // Entries of a dictionary, elements of an array.
    std::size_t size() const {
      std::size_t pos = 0;
      return static_cast<std::size_t>(view_->count_at(offset_, pos));
    }
    Node key(std::size_t i) const { return Node(*view_, view_->ref_at(refs_begin() + i * view_->ref_size_)); }
    Node value(std::size_t i) const {
      return Node(*view_, view_->ref_at(refs_begin() + (size() + i) * view_->ref_size_));
    }
    Node element(std::size_t i) const { return key(i); }
    std::string_view key_text(std::size_t i, std::string& scratch) const { return key(i).text(scratch); }
    // The object number of a dictionary's key: equal numbers, equal text.
    std::uint64_t key_id(std::size_t i) const { return view_->ref_at(refs_begin() + i * view_->ref_size_); }
    std::uint64_t stored_key_id(std::size_t i) const { return key_id(i); }
    // A string's text; a UTF-16 string is converted into `scratch`.
    std::string_view text(std::string& scratch) const {
      std::size_t pos = 0;
      const auto count = static_cast<std::size_t>(view_->count_at(offset_, pos));
      if (view_->bytes_[offset_] >> 4 == 0x5) return {reinterpret_cast<const char*>(view_->bytes_.data() + pos), count};
      return utf16_text(pos, count, scratch);
    }
    [[gnu::always_inline]] double real() const {
      if ((view_->bytes_[offset_] & 0x0F) == 2) {
        return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(view_->read_be(offset_ + 1, 4))));
      }
      return std::bit_cast<double>(view_->read_be(offset_ + 1, 8));
    }
    PlistInteger integer() const;
    // The object as a value (a container without its elements).
    PlistValue scalar() const;
    // The object's number: equal numbers, equal objects.
    std::uint64_t object() const { return index_; }
    void skip(std::size_t) const {}

   private:
    friend class BinaryPlistView;
    friend class CheckingNode;
    // The offset is looked up once: a reader asks a node its kind, size and
    // text in turn, and the table lies far from the objects.
    Node(const BinaryPlistView& view, std::uint64_t index)
        : view_(&view), index_(index), offset_(view.offset_of(index)) {}
    Node(const BinaryPlistView& view, std::uint64_t index, std::size_t offset)
        : view_(&view), index_(index), offset_(offset) {}
    std::size_t offset() const { return offset_; }
    std::string_view utf16_text(std::size_t pos, std::size_t count, std::string& scratch) const;
    std::size_t refs_begin() const {
      std::size_t pos = 0;
      view_->count_at(offset_, pos);
      return pos;
    }

    const BinaryPlistView* view_;
    std::uint64_t index_;
    std::size_t offset_;
  };

  Node root() const { return Node(*this, top_); }

  // Thrown by a CheckingNode when an object it reaches fails a check.
  struct CheckFailed {};

  // The checks of a list opened unchecked, as a reader reaches its objects.
  // Every object is counted against the full check's budgets once per visit,
  // so a reader that reaches everything (each element of every array, each
  // entry of every dictionary it gets to: `complete`) and fails no check has
  // seen exactly what the full check sees, and the full check would pass.
  class Reach {
   public:
    explicit Reach(const BinaryPlistView& view);
    ~Reach();
    Reach(const Reach&) = delete;
    Reach& operator=(const Reach&) = delete;

    CheckingNode root();
    bool complete() const { return complete_; }
    // Whether reaches of one view, each through its own part of the list,
    // spent together no more of the checks' budgets than one reach may.
    static bool within_budgets_together(std::span<const Reach* const> reaches);
    // The objects of the list none of `reaches` got to: of a complete reach
    // (or complete reaches together), those nothing reachable from the top
    // refers to.
    static std::uint64_t unreached_together(std::span<const Reach* const> reaches);

   private:
    friend class CheckingNode;
    const BinaryPlistView& view_;
    std::unique_ptr<detail::BinaryPlistReader> reader_;
    detail::ReaderCounters* counters_;  // the reader's
    bool complete_ = true;
  };

  // A Node whose children are checked when taken; a failed check throws
  // CheckFailed. A key is visited once whether its id, its text or both are
  // asked for.
  class CheckingNode {
   public:
    Kind kind() const { return node_.kind(); }
    std::size_t size() const { return count_; }
    [[gnu::always_inline]] std::uint64_t key_id(std::size_t i) const {
      const std::size_t pos = refs_ + i * node_.view_->ref_size_;
      const std::uint64_t ref = node_.view_->ref_at(pos);
      if (visited_key_ != i) {
        // A key that passed before spends what it spent then.
        detail::ReaderCounters& c = *reach_->counters_;
        detail::ReaderCounters::PassedKey& passed =
            c.passed_keys_[static_cast<std::size_t>(ref % c.passed_keys_.size())];
        if (ref < c.object_count_ && passed.index == ref && c.values_left_ != 0 && passed.bytes <= c.bytes_left_) {
          --c.values_left_;
          c.bytes_left_ -= passed.bytes;
        } else {
          visit_key(pos);
        }
        visited_key_ = i;
      }
      return ref;
    }
    // The object number key `i`'s reference holds, the key not visited.
    std::uint64_t stored_key_id(std::size_t i) const { return node_.view_->ref_at(refs_ + i * node_.view_->ref_size_); }
    // The object's number: equal numbers, equal objects.
    std::uint64_t object() const { return node_.index_; }
    std::string_view key_text(std::size_t i, std::string& scratch) const;
    CheckingNode value(std::size_t i) const { return child(refs_ + (count_ + i) * node_.view_->ref_size_); }
    CheckingNode element(std::size_t i) const { return child(refs_ + i * node_.view_->ref_size_); }
    std::string_view text(std::string& scratch) const { return node_.text(scratch); }
    double real() const { return node_.real(); }
    PlistInteger integer() const { return node_.integer(); }
    PlistValue scalar() const { return node_.scalar(); }
    // The reader passes over entry `i` of a dictionary without reading it.
    void skip(std::size_t) const { reach_->complete_ = false; }

   private:
    friend class Reach;
    // The reader's own visit of the key whose reference lies at `pos`.
    void visit_key(std::size_t pos) const;
    // The object passed its check, so its count (if it has one) lies in the
    // object area; it is read once here, not per entry.
    CheckingNode(Node node, Reach& reach)
        : node_(node), reach_(&reach), count_(static_cast<std::size_t>(node.view_->count_at(node.offset_, refs_))) {}
    CheckingNode(Node node, Reach& reach, std::size_t refs, std::size_t count)
        : node_(node), reach_(&reach), refs_(refs), count_(count) {}
    // The usual objects (reals, strings of bytes whose text passed, arrays
    // and dictionaries) are checked here; anything else, or anything that
    // fails, goes through the reader's own visit, which gives the verdict.
    [[gnu::always_inline]] CheckingNode child(std::size_t ref_pos) const {
      detail::ReaderCounters& c = *reach_->counters_;
      const std::uint8_t* const bytes = c.bytes_.data();
      const std::size_t table = c.table_;
      const std::uint64_t ref = read_big_endian(bytes + ref_pos, c.ref_size_);
      if (ref >= c.object_count_ || c.values_left_ == 0) [[unlikely]]
        return visited_child(ref_pos);
      // A string that passed before spends what it spent then.
      detail::ReaderCounters::PassedString& passed =
          c.passed_strings_[static_cast<std::size_t>(ref % detail::ReaderCounters::kPassedStrings)];
      if (passed.index == ref) {
        if (passed.count > c.bytes_left_) [[unlikely]]
          return visited_child(ref_pos);
        --c.values_left_;
        c.bytes_left_ -= passed.count;
        return CheckingNode(Node(*node_.view_, ref, passed.offset), *reach_, passed.offset + passed.marker_bytes,
                            passed.count);
      }
      const std::uint64_t at =
          read_big_endian(bytes + table + static_cast<std::size_t>(ref) * c.offset_size_, c.offset_size_);
      if (at < detail::kPlistHeaderSize || at >= table) [[unlikely]]
        return visited_child(ref_pos);
      const auto offset = static_cast<std::size_t>(at);
      const std::uint8_t marker = bytes[offset];
      const std::uint8_t info = marker & 0x0F;
      const std::uint8_t type = marker >> 4;
      if (type == 0x2) {
        const std::size_t width = info == 3 ? 8 : info == 2 ? 4 : 0;
        if (width == 0 || table - (offset + 1) < width) [[unlikely]]
          return visited_child(ref_pos);
        --c.values_left_;
        mark(c, ref);
        return CheckingNode(Node(*node_.view_, ref, offset), *reach_, offset + 1, info);
      }
      if (type != 0x5 && type != 0xA && type != 0xD) return visited_child(ref_pos);
      // A sized object: its count, as the reader's checks read it.
      std::size_t pos = offset + 1;
      std::uint64_t count = info;
      if (info == 0x0F) {
        if (pos >= table) return visited_child(ref_pos);
        const std::uint8_t count_marker = bytes[pos];
        if ((count_marker & 0xF0) != 0x10 || (count_marker & 0x0F) > 3) return visited_child(ref_pos);
        const std::size_t width = std::size_t{1} << (count_marker & 0x0F);
        if (table - (pos + 1) < width) return visited_child(ref_pos);
        count = read_big_endian(bytes + pos + 1, width);
        pos += 1 + width;
      }
      if (pos > table) [[unlikely]]
        return visited_child(ref_pos);
      const std::size_t room = table - pos;
      if (type == 0x5) {
        if (count > room || count > c.bytes_left_) return visited_child(ref_pos);
        // Text of bytes below 0x80 is valid UTF-8, as the reader's check finds.
        if (!c.text_checked(ref)) {
          if (!is_ascii(bytes + pos, static_cast<std::size_t>(count))) return visited_child(ref_pos);
          c.text_checked_[static_cast<std::size_t>(ref / 64)] |= std::uint64_t{1} << (ref % 64);
        } else if (count <= UINT32_MAX) {
          passed = {ref, offset, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(pos - offset)};
        }
        --c.values_left_;
        c.bytes_left_ -= count;
      } else {
        // As the reader's refs <= room / width, without a division.
        const std::uint64_t refs = type == 0xD ? 2 * count : count;
        std::uint64_t ref_bytes = 0;
        if (count > (std::uint64_t{1} << 62) || __builtin_mul_overflow(refs, c.ref_size_, &ref_bytes) ||
            ref_bytes > room)
          return visited_child(ref_pos);
        --c.values_left_;
        mark(c, ref);
      }
      return CheckingNode(Node(*node_.view_, ref, offset), *reach_, pos, static_cast<std::size_t>(count));
    }
    static bool is_ascii(const std::uint8_t* p, std::size_t size) {
      std::uint64_t high = 0;
      std::size_t i = 0;
      for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        high |= word;
      }
      for (; i < size; ++i) high |= p[i];
      return (high & 0x8080808080808080u) == 0;
    }
    static void mark(detail::ReaderCounters& c, std::uint64_t ref) {
      c.reached_[static_cast<std::size_t>(ref / 64)] |= std::uint64_t{1} << (ref % 64);
    }
    // The reader's own visit of the reference at `ref_pos`.
    CheckingNode visited_child(std::size_t ref_pos) const;

    Node node_;
    Reach* reach_;
    std::size_t refs_ = 0;  // where a container's references begin
    std::size_t count_;     // a container's size
    mutable std::size_t visited_key_ = std::numeric_limits<std::size_t>::max();
  };

 private:
  static std::expected<BinaryPlistView, PlistError> open_with(std::span<const std::uint8_t> bytes,
                                                              bool check_every_object);
  BinaryPlistView() = default;
  [[gnu::always_inline]] std::uint64_t read_be(std::size_t at, std::size_t width) const {
    return read_big_endian(bytes_.data() + at, width);
  }
  [[gnu::always_inline]] std::size_t offset_of(std::uint64_t index) const {
    return static_cast<std::size_t>(read_be(table_ + static_cast<std::size_t>(index) * offset_size_, offset_size_));
  }
  [[gnu::always_inline]] std::uint64_t ref_at(std::size_t at) const { return read_be(at, ref_size_); }
  // The count of the sized object at `at`; `pos` moves past its marker.
  [[gnu::always_inline]] std::uint64_t count_at(std::size_t at, std::size_t& pos) const {
    pos = at + 1;
    const std::uint8_t info = bytes_[at] & 0x0F;
    if (info != 0x0F) return info;
    const std::size_t width = std::size_t{1} << (bytes_[pos] & 0x0F);
    const std::uint64_t count = read_be(pos + 1, width);
    pos += 1 + width;
    return count;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_size_ = 1;
  std::size_t ref_size_ = 1;
  std::size_t table_ = 0;
  std::uint64_t top_ = 0;
};

}  // namespace rulka::format
