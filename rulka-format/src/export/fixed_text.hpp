#pragma once
// The text of the text export formats (STL, both OBJs, USDA): one growing
// byte buffer and the one number routine they all use.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace rulka::format::detail {

// Room `format_fixed6` may use.
inline constexpr std::size_t kFixed6Capacity = 64;

// The float in plain decimal notation with exactly six digits after the
// point, rounded from its exact value with ties to even, never with an
// exponent; the sign of a negative value (and of -0) stays even when it
// rounds to zero. Exactly what std::to_chars(fixed, 6) writes, "inf" and
// "nan" included, only faster for the usual magnitudes. Writes at `out` and
// returns the length.
std::size_t format_fixed6(float value, char* out);

// A coordinate: format_fixed6 when that text reads back as the same float
// (every value of an ordinary model at millimetre or coarser detail), else
// the shortest plain decimal text that does, so that the points of a part
// far smaller than the unit stay apart. Never an exponent.
std::size_t format_position(float value, char* out);

// A text built in memory and handed over as bytes. The bytes past the text
// are zeroed room, handed out in blocks, so that a write is a copy into place
// rather than a vector insertion.
class ExportText {
 public:
  // Capacity for `extra` more bytes, growing geometrically so that many
  // small requests stay linear.
  void reserve_more(std::size_t extra);
  void append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  void push(char c) {
    *room(1) = c;
    ++size_;
  }
  void pop() { --size_; }
  void fixed6(float value) { size_ += format_fixed6(value, room(kFixed6Capacity)); }
  void position(float value) { size_ += format_position(value, room(kFixed6Capacity)); }
  // A coordinate of an object with tiny sides (has_tiny_sides) as
  // `position`, of any other with six decimals.
  void coordinate(float value, bool tiny) {
    size_ += tiny ? format_position(value, room(kFixed6Capacity)) : format_fixed6(value, room(kFixed6Capacity));
  }
  // Plain unsigned decimal.
  void decimal(std::uint64_t value);
  std::size_t size() const { return size_; }
  // The bytes written so far, for patching in place.
  std::uint8_t* data() { return bytes_.data(); }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), size_}; }
  std::vector<std::uint8_t> take() {
    bytes_.resize(size_);
    size_ = 0;
    return std::move(bytes_);
  }

 private:
  char* room(std::size_t n) {
    if (bytes_.size() - size_ < n) grow(n);
    return reinterpret_cast<char*>(bytes_.data() + size_);
  }
  void grow(std::size_t n);

  std::vector<std::uint8_t> bytes_;  // [0, size_) the text, then room
  std::size_t size_ = 0;
};

}  // namespace rulka::format::detail
