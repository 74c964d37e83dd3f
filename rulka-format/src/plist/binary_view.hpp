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
#include <bit>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "plist/big_endian.hpp"
#include "rulka/format/plist/plist.hpp"

namespace rulka::format {

namespace detail {
class BinaryPlistReader;
}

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
    // A string's text; a UTF-16 string is converted into `scratch`.
    std::string_view text(std::string& scratch) const {
      std::size_t pos = 0;
      const auto count = static_cast<std::size_t>(view_->count_at(offset_, pos));
      if (view_->bytes_[offset_] >> 4 == 0x5) return {reinterpret_cast<const char*>(view_->bytes_.data() + pos), count};
      return utf16_text(pos, count, scratch);
    }
    double real() const {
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
    bool complete_ = true;
  };

  // A Node whose children are checked when taken; a failed check throws
  // CheckFailed. A key is visited once whether its id, its text or both are
  // asked for.
  class CheckingNode {
   public:
    Kind kind() const { return node_.kind(); }
    std::size_t size() const { return count_; }
    std::uint64_t key_id(std::size_t i) const;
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
    // The object passed its check, so its count (if it has one) lies in the
    // object area; it is read once here, not per entry.
    CheckingNode(Node node, Reach& reach)
        : node_(node), reach_(&reach), count_(static_cast<std::size_t>(node.view_->count_at(node.offset_, refs_))) {}
    CheckingNode child(std::size_t ref_pos) const;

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
  std::uint64_t read_be(std::size_t at, std::size_t width) const { return read_big_endian(bytes_.data() + at, width); }
  std::size_t offset_of(std::uint64_t index) const {
    return static_cast<std::size_t>(read_be(table_ + static_cast<std::size_t>(index) * offset_size_, offset_size_));
  }
  std::uint64_t ref_at(std::size_t at) const { return read_be(at, ref_size_); }
  // The count of the sized object at `at`; `pos` moves past its marker.
  std::uint64_t count_at(std::size_t at, std::size_t& pos) const {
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
