// Writes the binary property-list form. Objects are numbered depth first,
// each container before its elements; equal strings (keys and values) share
// one object.
#include <bit>
#include <unordered_map>

#include "plist/parsers.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

std::unexpected<PlistError> fail(std::string description) {
  return std::unexpected(PlistError{"binary property list writer: " + std::move(description)});
}

std::size_t width_for(std::uint64_t max_value) {
  if (max_value <= 0xFF) return 1;
  if (max_value <= 0xFFFF) return 2;
  if (max_value <= 0xFFFFFFFFull) return 4;
  return 8;
}

class BinaryWriter {
 public:
  explicit BinaryWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  std::expected<void, PlistError> write(const PlistValue& root) {
    auto top = number(root, 0);
    if (!top) return std::unexpected(top.error());
    const std::size_t start = out_.size();
    out_.insert(out_.end(), {'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    ref_size_ = width_for(objects_.size() - 1);
    std::vector<std::uint64_t> offsets(objects_.size());
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      offsets[i] = out_.size() - start;
      encode(objects_[i]);
    }
    const std::uint64_t table = out_.size() - start;
    const std::size_t offset_size = width_for(offsets.empty() ? 0 : offsets.back());
    for (const std::uint64_t offset : offsets) put_be(offset, offset_size);
    out_.insert(out_.end(), 6, 0);
    out_.push_back(static_cast<std::uint8_t>(offset_size));
    out_.push_back(static_cast<std::uint8_t>(ref_size_));
    put_be(objects_.size(), 8);
    put_be(*top, 8);
    put_be(table, 8);
    return {};
  }

 private:
  struct Object {
    const PlistValue* value = nullptr;  // null for a dictionary key
    std::string_view key;
    std::size_t refs_begin = 0;
    std::size_t refs_count = 0;
  };

  std::expected<std::uint64_t, PlistError> string_object(std::string_view text, const PlistValue* value) {
    if (auto it = strings_.find(text); it != strings_.end()) return it->second;
    if (!is_valid_utf8(text)) return fail("string is not valid UTF-8");
    const std::uint64_t index = objects_.size();
    objects_.push_back(Object{value, text, 0, 0});
    strings_.emplace(text, index);
    return index;
  }

  std::expected<std::uint64_t, PlistError> number(const PlistValue& value, std::size_t depth) {
    if (depth > kMaxPlistDepth) return fail("nested too deeply");
    if (const auto* text = std::get_if<std::string>(&value.value)) return string_object(*text, &value);
    const std::uint64_t index = objects_.size();
    objects_.push_back(Object{&value, {}, 0, 0});
    // The container's references take their slots now; the elements fill
    // them in as they are numbered (their own references follow later).
    auto reserve_refs = [&](std::size_t count) {
      objects_[index].refs_begin = refs_.size();
      objects_[index].refs_count = count;
      refs_.resize(refs_.size() + count);
      return objects_[index].refs_begin;
    };
    if (const auto* array = std::get_if<PlistArray>(&value.value)) {
      const std::size_t slot = reserve_refs(array->size());
      for (std::size_t i = 0; i < array->size(); ++i) {
        auto child = number((*array)[i], depth + 1);
        if (!child) return child;
        refs_[slot + i] = *child;
      }
    } else if (const auto* dictionary = std::get_if<PlistDictionary>(&value.value)) {
      const std::size_t count = dictionary->size();
      const std::size_t slot = reserve_refs(2 * count);
      for (std::size_t i = 0; i < count; ++i) {
        auto key = string_object(dictionary->entries()[i].first, nullptr);
        if (!key) return key;
        refs_[slot + i] = *key;
      }
      for (std::size_t i = 0; i < count; ++i) {
        auto child = number(dictionary->entries()[i].second, depth + 1);
        if (!child) return child;
        refs_[slot + count + i] = *child;
      }
    }
    return index;
  }

  void put_be(std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  void put_marker(std::uint8_t type, std::uint64_t count) {
    if (count < 15) {
      out_.push_back(static_cast<std::uint8_t>(type << 4 | count));
      return;
    }
    out_.push_back(static_cast<std::uint8_t>(type << 4 | 0x0F));
    const std::size_t width = width_for(count);
    out_.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
    put_be(count, width);
  }

  void encode_string(std::string_view text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      put_marker(0x5, text.size());
      out_.insert(out_.end(), text.begin(), text.end());
      return;
    }
    std::string units;
    const std::size_t count = append_utf16be(units, text);
    put_marker(0x6, count);
    out_.insert(out_.end(), units.begin(), units.end());
  }

  void encode_refs(const Object& object) {
    for (std::size_t i = 0; i < object.refs_count; ++i) put_be(refs_[object.refs_begin + i], ref_size_);
  }

  void encode(const Object& object) {
    if (object.value == nullptr) return encode_string(object.key);
    struct Encode {
      BinaryWriter& w;
      const Object& object;
      void operator()(const PlistDictionary& d) const {
        w.put_marker(0xD, d.size());
        w.encode_refs(object);
      }
      void operator()(const PlistArray& a) const {
        w.put_marker(0xA, a.size());
        w.encode_refs(object);
      }
      void operator()(const std::string& s) const { w.encode_string(s); }
      void operator()(double d) const {
        w.out_.push_back(0x23);
        w.put_be(std::bit_cast<std::uint64_t>(d), 8);
      }
      void operator()(const PlistInteger& n) const {
        if (n.negative) {
          w.out_.push_back(0x13);
          w.put_be(0 - n.magnitude, 8);
        } else if (n.magnitude > 0x7FFFFFFFFFFFFFFFull) {
          w.out_.push_back(0x14);
          w.put_be(0, 8);
          w.put_be(n.magnitude, 8);
        } else {
          const std::size_t width = width_for(n.magnitude);
          w.out_.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
          w.put_be(n.magnitude, width);
        }
      }
      void operator()(bool b) const { w.out_.push_back(b ? 0x09 : 0x08); }
      void operator()(const PlistData& d) const {
        w.put_marker(0x4, d.bytes.size());
        w.out_.insert(w.out_.end(), d.bytes.begin(), d.bytes.end());
      }
      void operator()(const PlistDate& d) const {
        w.out_.push_back(0x33);
        w.put_be(std::bit_cast<std::uint64_t>(d.seconds), 8);
      }
      void operator()(const PlistUid& u) const {
        const std::size_t width = width_for(u.value);
        w.out_.push_back(static_cast<std::uint8_t>(0x80 | (width - 1)));
        w.put_be(u.value, width);
      }
    };
    std::visit(Encode{*this, object}, object.value->value);
  }

  std::vector<std::uint8_t>& out_;
  std::vector<Object> objects_;
  std::vector<std::uint64_t> refs_;
  std::unordered_map<std::string_view, std::uint64_t> strings_;
  std::size_t ref_size_ = 1;
};

}  // namespace

std::expected<void, PlistError> append_binary_plist(std::vector<std::uint8_t>& out, const PlistValue& root) {
  const std::size_t start = out.size();
  auto result = BinaryWriter(out).write(root);
  if (!result) out.resize(start);
  return result;
}

std::expected<std::vector<std::uint8_t>, PlistError> write_binary_plist(const PlistValue& root) {
  std::vector<std::uint8_t> out;
  auto result = append_binary_plist(out, root);
  if (!result) return std::unexpected(result.error());
  return out;
}

}  // namespace rulka::format
