#pragma once
// The text of the text export formats (STL, both OBJs, USDA): one growing
// byte buffer and the one number routine they all use.
#include <algorithm>
#include <cstdint>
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

// A text built in memory and handed over as bytes.
class ExportText {
 public:
  // Room for `extra` more bytes, growing geometrically so that many small
  // requests stay linear.
  void reserve_more(std::size_t extra) {
    const std::size_t needed = bytes_.size() + extra;
    if (needed > bytes_.capacity()) bytes_.reserve(std::max(needed, bytes_.capacity() * 2));
  }
  void append(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void push(char c) { bytes_.push_back(static_cast<std::uint8_t>(c)); }
  void pop() { bytes_.pop_back(); }
  void fixed6(float value);
  // Plain unsigned decimal.
  void decimal(std::uint64_t value);
  std::size_t size() const { return bytes_.size(); }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace rulka::format::detail
