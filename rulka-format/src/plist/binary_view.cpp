// Binary property lists ("bplist00"): objects between the 8-byte header and
// an offset table, followed by a 32-byte trailer (offset width, reference
// width, object count, top object, table offset). Containers refer to their
// elements by object index.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <forward_list>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "plist/big_endian.hpp"
#include "plist/binary_view.hpp"
#include "plist/parsers.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

constexpr std::size_t kHeaderSize = detail::kPlistHeaderSize;
constexpr std::size_t kTrailerSize = 32;

std::unexpected<PlistError> fail(std::string description) {
  return std::unexpected(PlistError{"binary property list: " + std::move(description)});
}

// Tree builds every value. Check builds nothing but runs every check; Key
// builds a string (a dictionary key, for the key checks) and checks
// anything else. Shallow runs the checks of one object, a container without
// its elements: what a reader that checks as it goes pays per object.
enum class Mode : std::uint8_t { Tree, Check, Key, Shallow };

}  // namespace

namespace detail {

class BinaryPlistReader : public ReaderCounters {
 public:
  explicit BinaryPlistReader(std::span<const std::uint8_t> bytes) { bytes_ = bytes; }

  std::expected<PlistValue, PlistError> read(Mode mode = Mode::Tree) {
    if (auto opened = open(); !opened) return std::unexpected(opened.error());
    return read_object(top_, 0, mode);
  }

  // Reads the trailer and prepares for reading objects.
  std::expected<void, PlistError> open() {
    if (bytes_.size() < kHeaderSize + kTrailerSize + 2) return fail("too short");
    const std::size_t trailer = bytes_.size() - kTrailerSize;
    offset_size_ = bytes_[trailer + 6];
    ref_size_ = bytes_[trailer + 7];
    const std::uint64_t object_count = read_be(trailer + 8, 8);
    const std::uint64_t top = read_be(trailer + 16, 8);
    const std::uint64_t table = read_be(trailer + 24, 8);
    if (offset_size_ < 1 || offset_size_ > 8) return fail("invalid offset size");
    if (ref_size_ < 1 || ref_size_ > 8) return fail("invalid object reference size");
    if (object_count == 0) return fail("no objects");
    if (top >= object_count) return fail("top object outside the object table");
    if (table <= kHeaderSize || table > trailer) return fail("offset table outside the data");
    if (object_count > (trailer - table) / offset_size_) return fail("offset table extends past the data");
    table_ = static_cast<std::size_t>(table);
    object_count_ = object_count;
    // Everything sized from the counts above is paid for by the table's bytes.
    visiting_.assign(static_cast<std::size_t>(object_count), false);
    text_checked_.assign(static_cast<std::size_t>((object_count + 63) / 64), 0);
    reached_.assign(static_cast<std::size_t>((object_count + 63) / 64), 0);
    values_left_ = values_budget(bytes_.size());
    bytes_left_ = bytes_budget(bytes_.size());
    top_ = top;
    return {};
  }

  std::size_t offset_size() const { return offset_size_; }
  std::uint64_t object_count() const { return object_count_; }
  // One bit per object, set once a read or check got to it: strings of
  // single bytes in the first (their text checked), all others in the second.
  const std::vector<std::uint64_t>& strings_reached() const { return text_checked_; }
  const std::vector<std::uint64_t>& others_reached() const { return reached_; }
  std::size_t ref_size() const { return ref_size_; }
  std::size_t table() const { return table_; }
  std::uint64_t top() const { return top_; }

  // One object other than a container, of an opened list that `read`
  // accepted, as a value.
  PlistValue scalar(std::uint64_t index) {
    auto value = read_object(index, 0, Mode::Key);
    return value ? std::move(*value) : PlistValue();
  }

  // One visit of the full check, to the element or value whose reference
  // lies at `pos`: the reference, then the object itself (a container
  // without its elements). Keys as read_key takes them. Depth is not
  // counted: a reader that checks this way follows a record layout far
  // shallower than the cap, and cycles end in a record that does not fit.
  // The object's number and offset.
  struct Visited {
    std::uint64_t index;
    std::size_t offset;
  };
  // Both visits return whether the checks passed; a refusal leaves its
  // error in `error()`.
  bool visit(std::size_t pos, Visited& visited) {
    std::uint64_t ref = 0;
    if (!checked_ref(pos, ref)) return false;
    if (values_left_ == 0) return refused<void>(fail("expands far beyond its size through shared objects"));
    --values_left_;
    std::size_t offset = 0;
    if (!checked_offset(ref, offset)) return false;
    if (!read_object_at<void>(ref, offset, 1, Mode::Shallow)) return false;
    mark_reached(ref, offset);
    visited = Visited{ref, offset};
    return true;
  }
  // The writer gives each key name one object that every record refers to.
  // Once such a key has passed, a later visit can only fail on the budgets,
  // and it spends on them what the first visit spent.
  bool visit_key(std::size_t pos) {
    std::uint64_t ref = 0;
    if (!checked_ref(pos, ref)) return false;
    PassedKey& passed = passed_keys_[static_cast<std::size_t>(ref % passed_keys_.size())];
    if (passed.index == ref && values_left_ != 0 && passed.bytes <= bytes_left_) {
      --values_left_;
      bytes_left_ -= passed.bytes;
      return true;
    }
    const std::uint64_t bytes_before = bytes_left_;
    if (auto key = read_key(ref, 1, visited_keys_); !key) return refused<void>(std::unexpected(std::move(key.error())));
    passed = PassedKey{ref, bytes_before - bytes_left_};
    return true;
  }
  const PlistError& error() const { return error_; }
  // The checks' budgets for a list of `size` bytes, and what was spent of
  // them so far (after a successful open).
  static std::uint64_t values_budget(std::size_t size) { return 2 * std::uint64_t{size} + 64; }
  static std::uint64_t bytes_budget(std::size_t size) { return 64 * std::uint64_t{size} + (std::uint64_t{1} << 20); }
  std::uint64_t values_spent() const { return values_budget(bytes_.size()) - values_left_; }
  std::uint64_t bytes_spent() const { return bytes_budget(bytes_.size()) - bytes_left_; }
  std::expected<void, PlistError> visit_top() {
    if (const auto offset = object_offset(top_)) mark_reached(top_, *offset);
    auto checked = read_object(top_, 0, Mode::Shallow);
    if (!checked) return std::unexpected(checked.error());
    return {};
  }

 private:
  std::uint64_t read_be(std::size_t at, std::size_t width) const { return read_big_endian(bytes_.data() + at, width); }

  std::expected<std::size_t, PlistError> object_offset(std::uint64_t index) {
    std::size_t offset = 0;
    if (!checked_offset(index, offset)) return std::unexpected(std::move(error_));
    return offset;
  }
  bool checked_offset(std::uint64_t index, std::size_t& offset) {
    const std::uint64_t at = read_be(table_ + static_cast<std::size_t>(index) * offset_size_, offset_size_);
    if (at < kHeaderSize || at >= table_) return refused<void>(fail("object offset outside the object area"));
    offset = static_cast<std::size_t>(at);
    return true;
  }

  // Reads the count of a sized object whose marker is at `at`; `pos` moves
  // past the marker and any extended count.
  std::expected<std::uint64_t, PlistError> read_count(std::size_t at, std::size_t& pos) const {
    const std::uint8_t info = bytes_[at] & 0x0F;
    pos = at + 1;
    if (info != 0x0F) return info;
    if (pos >= table_) return fail("truncated object count");
    const std::uint8_t marker = bytes_[pos];
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return fail("invalid object count");
    const std::size_t width = std::size_t{1} << (marker & 0x0F);
    if (table_ - (pos + 1) < width) return fail("truncated object count");
    const std::uint64_t count = read_be(pos + 1, width);
    pos += 1 + width;
    return count;
  }

  // `count` items of `unit` bytes starting at `pos` must lie in the object area.
  bool fits(std::size_t pos, std::uint64_t count, std::size_t unit) const {
    return pos <= table_ && count <= (table_ - pos) / unit;
  }

  bool spend_bytes(std::uint64_t n) {
    if (n > bytes_left_) return false;
    bytes_left_ -= n;
    return true;
  }

  // One object read: its value, or with `Value` void only whether it passed
  // (its error then in `error_`). The void form runs for every object a
  // reach visits; a bool costs its callers less than an expected that may
  // hold a string.
  template <class Value>
  using Read = std::conditional_t<std::is_void_v<Value>, bool, std::expected<Value, PlistError>>;
  template <class Value, class... Args>
  static Read<Value> give(Args&&... args) {
    if constexpr (std::is_void_v<Value>) {
      return true;
    } else {
      return PlistValue(std::forward<Args>(args)...);
    }
  }
  template <class Value>
  Read<Value> refused(std::unexpected<PlistError> failure) {
    if constexpr (std::is_void_v<Value>) {
      error_ = std::move(failure.error());
      return false;
    } else {
      return failure;
    }
  }

  // A container's count, its references checked to lie in the object area;
  // `pos` moves to the first reference.
  std::expected<std::uint64_t, PlistError> array_count(std::size_t at, std::size_t& pos) const {
    auto count = read_count(at, pos);
    if (!count) return count;
    if (!fits(pos, *count, ref_size_)) return fail("array extends past the object area");
    return count;
  }
  std::expected<std::uint64_t, PlistError> dictionary_count(std::size_t at, std::size_t& pos) const {
    auto count = read_count(at, pos);
    if (!count) return count;
    if (*count > (std::uint64_t{1} << 62) || !fits(pos, *count * 2, ref_size_)) {
      return fail("dictionary extends past the object area");
    }
    return count;
  }

  std::expected<PlistValue, PlistError> read_object(std::uint64_t index, std::size_t depth, Mode mode) {
    if (depth > kMaxPlistDepth) return fail("nested too deeply");
    if (values_left_ == 0) return fail("expands far beyond its size through shared objects");
    --values_left_;
    auto offset = object_offset(index);
    if (!offset) return std::unexpected(offset.error());
    mark_reached(index, *offset);
    return read_object_at(index, *offset, depth, mode);
  }

  // The object `index`, found at `at`, once counted and located.
  // With `Value` void (Shallow checks only) no value is made: a reader that
  // checks as it goes visits every object of a mesh, most of them numbers.
  template <class Value = PlistValue>
  Read<Value> read_object_at(std::uint64_t index, std::size_t at, std::size_t depth, Mode mode) {
    constexpr bool kVoid = std::is_void_v<Value>;
    const bool build = !kVoid && mode != Mode::Check && mode != Mode::Shallow;
    const std::uint8_t marker = bytes_[at];
    const std::uint8_t info = marker & 0x0F;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08) return give<Value>(false);
        if (marker == 0x09) return give<Value>(true);
        return refused<Value>(fail("unsupported object (marker 0x" + hex(marker) + ")"));
      case 0x1: {
        if (info > 4) return refused<Value>(fail("invalid integer width"));
        const std::size_t width = std::size_t{1} << info;
        if (!fits(at + 1, 1, width)) return refused<Value>(fail("truncated integer"));
        if (width < 8) return give<Value>(PlistInteger::from_u64(read_be(at + 1, width)));
        if (width == 8) return give<Value>(PlistInteger::from_i64(static_cast<std::int64_t>(read_be(at + 1, 8))));
        const std::uint64_t high = read_be(at + 1, 8);
        const std::uint64_t low = read_be(at + 9, 8);
        if (high == 0) return give<Value>(PlistInteger::from_u64(low));
        if (high == ~std::uint64_t{0} && (low >> 63) != 0) {
          return give<Value>(PlistInteger::from_i64(static_cast<std::int64_t>(low)));
        }
        return refused<Value>(fail("integer out of range"));
      }
      case 0x2: {
        if (info == 2 && fits(at + 1, 1, 4)) {
          return give<Value>(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(read_be(at + 1, 4)))));
        }
        if (info == 3 && fits(at + 1, 1, 8)) return give<Value>(std::bit_cast<double>(read_be(at + 1, 8)));
        return refused<Value>(fail("invalid or truncated real"));
      }
      case 0x3:
        if (marker == 0x33 && fits(at + 1, 1, 8))
          return give<Value>(PlistDate{std::bit_cast<double>(read_be(at + 1, 8))});
        return refused<Value>(fail("invalid or truncated date"));
      case 0x4: {
        std::size_t pos = 0;
        auto count = read_count(at, pos);
        if (!count) return refused<Value>(std::unexpected(count.error()));
        if (!fits(pos, *count, 1)) return refused<Value>(fail("data extends past the object area"));
        if (!spend_bytes(*count)) return refused<Value>(fail("expands far beyond its size through shared objects"));
        if (!build) return give<Value>();
        const auto* begin = bytes_.data() + pos;
        return give<Value>(PlistData{std::vector<std::uint8_t>(begin, begin + *count)});
      }
      case 0x5: {
        std::size_t pos = 0;
        auto count = read_count(at, pos);
        if (!count) return refused<Value>(std::unexpected(count.error()));
        if (!fits(pos, *count, 1)) return refused<Value>(fail("string extends past the object area"));
        if (!spend_bytes(*count)) return refused<Value>(fail("expands far beyond its size through shared objects"));
        const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + pos),
                                    static_cast<std::size_t>(*count));
        // A shared string (a key, an id listed by many faces) is checked
        // once; its verdict cannot change.
        if (!text_checked(index)) {
          if (!is_valid_utf8(text)) return refused<Value>(fail("string is not valid text"));
          set_text_checked(index);
        }
        if (!build) return give<Value>();
        return give<Value>(std::string(text));
      }
      case 0x6: {
        std::size_t pos = 0;
        auto count = read_count(at, pos);
        if (!count) return refused<Value>(std::unexpected(count.error()));
        if (!fits(pos, *count, 2)) return refused<Value>(fail("string extends past the object area"));
        if (!spend_bytes(*count * 3)) return refused<Value>(fail("expands far beyond its size through shared objects"));
        auto text = utf16be_to_utf8(bytes_.data() + pos, static_cast<std::size_t>(*count));
        if (!text) return refused<Value>(fail("string holds an unpaired surrogate"));
        if (!build) return give<Value>();
        return give<Value>(std::move(*text));
      }
      case 0x8: {
        const std::size_t width = std::size_t{info} + 1;
        if (width > 8 || !fits(at + 1, 1, width)) return refused<Value>(fail("invalid or truncated uid"));
        return give<Value>(PlistUid{read_be(at + 1, width)});
      }
      case 0xA:
      case 0xC:
        if constexpr (kVoid) {
          std::size_t pos = 0;
          if (auto count = array_count(at, pos); !count) return refused<Value>(std::unexpected(count.error()));
          return true;
        } else {
          return read_array(index, at, depth, mode);
        }
      case 0xD:
        if constexpr (kVoid) {
          std::size_t pos = 0;
          if (auto count = dictionary_count(at, pos); !count) return refused<Value>(std::unexpected(count.error()));
          return true;
        } else {
          return read_dictionary(index, at, depth, mode);
        }
      default: return refused<Value>(fail("unsupported object (marker 0x" + hex(marker) + ")"));
    }
  }

  std::expected<std::uint64_t, PlistError> ref_at(std::size_t pos) {
    std::uint64_t ref = 0;
    if (!checked_ref(pos, ref)) return std::unexpected(std::move(error_));
    return ref;
  }
  bool checked_ref(std::size_t pos, std::uint64_t& ref) {
    ref = read_be(pos, ref_size_);
    if (ref >= object_count_) return refused<void>(fail("object reference outside the object table"));
    return true;
  }

  std::expected<PlistValue, PlistError> read_array(std::uint64_t index, std::size_t at, std::size_t depth, Mode mode) {
    std::size_t pos = 0;
    auto count = array_count(at, pos);
    if (!count) return std::unexpected(count.error());
    if (mode == Mode::Shallow) return PlistValue();
    if (visiting_[static_cast<std::size_t>(index)]) return fail("an object contains itself");
    visiting_[static_cast<std::size_t>(index)] = true;
    const Mode element_mode = mode == Mode::Tree ? Mode::Tree : Mode::Check;
    PlistArray array;
    if (mode == Mode::Tree) array.reserve(static_cast<std::size_t>(*count));  // paid: one reference each
    for (std::uint64_t i = 0; i < *count; ++i) {
      auto ref = ref_at(pos + static_cast<std::size_t>(i) * ref_size_);
      if (!ref) return std::unexpected(ref.error());
      auto element = read_object(*ref, depth + 1, element_mode);
      if (!element) return element;
      if (mode == Mode::Tree) array.push_back(std::move(*element));
    }
    visiting_[static_cast<std::size_t>(index)] = false;
    if (mode != Mode::Tree) return PlistValue();
    return PlistValue(std::move(array));
  }

  std::expected<PlistValue, PlistError> read_dictionary(std::uint64_t index, std::size_t at, std::size_t depth,
                                                        Mode mode) {
    std::size_t pos = 0;
    auto count = dictionary_count(at, pos);
    if (!count) return std::unexpected(count.error());
    if (mode == Mode::Shallow) return PlistValue();
    if (visiting_[static_cast<std::size_t>(index)]) return fail("an object contains itself");
    visiting_[static_cast<std::size_t>(index)] = true;
    const bool tree = mode == Mode::Tree;
    DictionaryBuilder builder;
    if (tree) builder.dictionary.entries().reserve(static_cast<std::size_t>(*count));
    KeyCheck keys(*count);
    const std::size_t values = pos + static_cast<std::size_t>(*count) * ref_size_;
    for (std::uint64_t i = 0; i < *count; ++i) {
      auto key_ref = ref_at(pos + static_cast<std::size_t>(i) * ref_size_);
      if (!key_ref) return std::unexpected(key_ref.error());
      if (!tree) {
        // Checking only: an ASCII key is compared where it lies.
        auto key = read_key(*key_ref, depth + 1, keys);
        if (!key) return std::unexpected(key.error());
        auto value_ref = ref_at(values + static_cast<std::size_t>(i) * ref_size_);
        if (!value_ref) return std::unexpected(value_ref.error());
        auto value = read_object(*value_ref, depth + 1, Mode::Check);
        if (!value) return value;
        if (!keys.add(*key)) return fail("duplicate key \"" + std::string(*key) + "\" in a dictionary");
        continue;
      }
      auto key = read_object(*key_ref, depth + 1, Mode::Tree);
      if (!key) return key;
      auto* key_text = std::get_if<std::string>(&key->value);
      if (key_text == nullptr) return fail("dictionary key is not a string");
      auto value_ref = ref_at(values + static_cast<std::size_t>(i) * ref_size_);
      if (!value_ref) return std::unexpected(value_ref.error());
      auto value = read_object(*value_ref, depth + 1, Mode::Tree);
      if (!value) return value;
      std::string name = std::move(*key_text);
      if (!builder.add(name, std::move(*value))) return fail("duplicate key \"" + name + "\" in a dictionary");
    }
    visiting_[static_cast<std::size_t>(index)] = false;
    if (!tree) return PlistValue();
    return PlistValue(std::move(builder.dictionary));
  }

  // Refuses a repeated key of a dictionary read without its tree. Keys are
  // views: into the list's bytes, or into texts the check keeps.
  class KeyCheck {
   public:
    explicit KeyCheck(std::uint64_t count) : indexed_(count > kLinearUpTo) {}
    bool add(std::string_view key) {
      if (indexed_) return set_.insert(key).second;
      for (std::size_t i = 0; i < size_; ++i) {
        if (small_[i] == key) return false;
      }
      small_[size_++] = key;
      return true;
    }
    std::string_view keep(std::string text) { return kept_.emplace_front(std::move(text)); }

   private:
    static constexpr std::size_t kLinearUpTo = 8;
    bool indexed_;
    std::array<std::string_view, kLinearUpTo> small_;
    std::size_t size_ = 0;
    std::unordered_set<std::string_view> set_;
    // Texts stay where they are as more come. A list rather than a deque:
    // one check is made per dictionary, and a deque allocates when made.
    std::forward_list<std::string> kept_;
  };

  // A dictionary key in checking mode: the checks and errors of read_object
  // in key mode, and the key's text.
  std::expected<std::string_view, PlistError> read_key(std::uint64_t index, std::size_t depth, KeyCheck& keys) {
    auto offset = object_offset(index);
    if (offset && bytes_[*offset] >> 4 == 0x5 && depth <= kMaxPlistDepth && values_left_ != 0) {
      --values_left_;
      std::size_t pos = 0;
      auto count = read_count(*offset, pos);
      if (!count) return std::unexpected(count.error());
      if (!fits(pos, *count, 1)) return fail("string extends past the object area");
      if (!spend_bytes(*count)) return fail("expands far beyond its size through shared objects");
      const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + pos), static_cast<std::size_t>(*count));
      if (!text_checked(index)) {
        if (!is_valid_utf8(text)) return fail("string is not valid text");
        set_text_checked(index);
      }
      return text;
    }
    auto key = read_object(index, depth, Mode::Key);
    if (!key) return std::unexpected(key.error());
    auto* text = std::get_if<std::string>(&key->value);
    if (text == nullptr) return fail("dictionary key is not a string");
    return keys.keep(std::move(*text));
  }

  // Objects but strings of single bytes, which their check marks: the
  // others are mostly reached once each, in about their order, so marking
  // them costs little; a mesh's strings are ids reached in any order.
  void mark_reached(std::uint64_t index, std::size_t offset) {
    if (bytes_[offset] >> 4 == 0x5) return;
    reached_[static_cast<std::size_t>(index / 64)] |= std::uint64_t{1} << (index % 64);
  }
  void set_text_checked(std::uint64_t index) {
    text_checked_[static_cast<std::size_t>(index / 64)] |= std::uint64_t{1} << (index % 64);
  }

  static std::string hex(std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 0xF]};
  }

  std::vector<bool> visiting_;
  std::uint64_t top_ = 0;
  // Keeps the converted text of non-ASCII keys that visit_key reads.
  KeyCheck visited_keys_{0};
  // The error of the last refusal of a bool-returning check.
  PlistError error_;
};

}  // namespace detail

std::expected<PlistValue, PlistError> parse_binary_plist(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kMagic = "bplist00";
  if (bytes.size() < kMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic) {
    return fail("missing bplist00 header");
  }
  return detail::BinaryPlistReader(bytes).read();
}

std::expected<BinaryPlistView, PlistError> BinaryPlistView::open(std::span<const std::uint8_t> bytes) {
  return open_with(bytes, true);
}

std::expected<BinaryPlistView, PlistError> BinaryPlistView::open_unchecked(std::span<const std::uint8_t> bytes) {
  return open_with(bytes, false);
}

// The whole check, or only the trailer and offset table (the caller checks
// each object as it reaches it).
std::expected<BinaryPlistView, PlistError> BinaryPlistView::open_with(std::span<const std::uint8_t> bytes,
                                                                      bool check_every_object) {
  constexpr std::string_view kMagic = "bplist00";
  if (bytes.size() < kMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic) {
    return fail("missing bplist00 header");
  }
  detail::BinaryPlistReader reader(bytes);
  if (check_every_object) {
    if (auto checked = reader.read(Mode::Check); !checked) return std::unexpected(checked.error());
  } else if (auto opened = reader.open(); !opened) {
    return std::unexpected(opened.error());
  }
  BinaryPlistView view;
  view.bytes_ = bytes;
  view.offset_size_ = reader.offset_size();
  view.ref_size_ = reader.ref_size();
  view.table_ = reader.table();
  view.top_ = reader.top();
  return view;
}

std::expected<void, PlistError> BinaryPlistView::check_all() const {
  auto checked = detail::BinaryPlistReader(bytes_).read(Mode::Check);
  if (!checked) return std::unexpected(checked.error());
  return {};
}

namespace {

std::uint64_t bits_set(std::span<const std::uint64_t> words) {
  std::uint64_t count = 0;
  for (const std::uint64_t word : words) count += static_cast<std::uint64_t>(std::popcount(word));
  return count;
}

}  // namespace

std::expected<std::uint64_t, PlistError> BinaryPlistView::check_all_unreached() const {
  detail::BinaryPlistReader reader(bytes_);
  auto checked = reader.read(Mode::Check);
  if (!checked) return std::unexpected(checked.error());
  return reader.object_count() - bits_set(reader.strings_reached()) - bits_set(reader.others_reached());
}

BinaryPlistView::Reach::Reach(const BinaryPlistView& view)
    : view_(view), reader_(std::make_unique<detail::BinaryPlistReader>(view.bytes_)), counters_(reader_.get()) {
  (void)reader_->open();  // as open_unchecked did, with the same outcome
  reader_->passed_strings_.resize(detail::ReaderCounters::kPassedStrings);
}

BinaryPlistView::Reach::~Reach() = default;

bool BinaryPlistView::Reach::within_budgets_together(std::span<const Reach* const> reaches) {
  std::uint64_t values = 0;
  std::uint64_t bytes = 0;
  for (const Reach* reach : reaches) {
    values += reach->reader_->values_spent();
    bytes += reach->reader_->bytes_spent();
    if (&reach->view_ != &reaches.front()->view_) return false;
  }
  const std::size_t size = reaches.empty() ? 0 : reaches.front()->view_.bytes_.size();
  return values <= detail::BinaryPlistReader::values_budget(size) &&
         bytes <= detail::BinaryPlistReader::bytes_budget(size);
}

std::uint64_t BinaryPlistView::Reach::unreached_together(std::span<const Reach* const> reaches) {
  if (reaches.empty()) return 0;
  std::vector<std::uint64_t> reached = reaches.front()->reader_->strings_reached();
  for (const Reach* reach : reaches) {
    for (const auto* bits : {&reach->reader_->strings_reached(), &reach->reader_->others_reached()}) {
      for (std::size_t i = 0; i < std::min(reached.size(), bits->size()); ++i) reached[i] |= (*bits)[i];
    }
  }
  return reaches.front()->reader_->object_count() - bits_set(reached);
}

BinaryPlistView::CheckingNode BinaryPlistView::Reach::root() {
  if (!reader_->visit_top()) throw CheckFailed{};
  return CheckingNode(view_.root(), *this);
}

BinaryPlistView::CheckingNode BinaryPlistView::CheckingNode::visited_child(std::size_t ref_pos) const {
  detail::BinaryPlistReader::Visited visited{};
  if (!reach_->reader_->visit(ref_pos, visited)) throw CheckFailed{};
  return CheckingNode(Node(*node_.view_, visited.index, visited.offset), *reach_);
}

void BinaryPlistView::CheckingNode::visit_key(std::size_t pos) const {
  if (!reach_->reader_->visit_key(pos)) throw CheckFailed{};
}

std::string_view BinaryPlistView::CheckingNode::key_text(std::size_t i, std::string& scratch) const {
  return Node(*node_.view_, key_id(i)).text(scratch);
}

std::string_view BinaryPlistView::Node::utf16_text(std::size_t pos, std::size_t count, std::string& scratch) const {
  scratch = utf16be_to_utf8(view_->bytes_.data() + pos, count).value_or(std::string());  // checked when opened
  return scratch;
}

PlistInteger BinaryPlistView::Node::integer() const {
  const std::size_t at = offset();
  const std::size_t width = std::size_t{1} << (view_->bytes_[at] & 0x0F);
  if (width < 8) return PlistInteger::from_u64(view_->read_be(at + 1, width));
  if (width == 8) return PlistInteger::from_i64(static_cast<std::int64_t>(view_->read_be(at + 1, 8)));
  const std::uint64_t high = view_->read_be(at + 1, 8);
  const std::uint64_t low = view_->read_be(at + 9, 8);
  if (high == 0) return PlistInteger::from_u64(low);
  return PlistInteger::from_i64(static_cast<std::int64_t>(low));  // checked when opened: a negative 64-bit value
}

PlistValue BinaryPlistView::Node::scalar() const {
  detail::BinaryPlistReader reader(view_->bytes_);
  if (!reader.open()) return PlistValue();
  return reader.scalar(index_);
}

}  // namespace rulka::format
