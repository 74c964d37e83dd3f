#pragma once
// SipHash with C compression rounds per 8-byte block and D finalisation
// rounds. SipHash-1-3 keys the id containers and hashes the project JSON; the
// streaming form lets a large text hash without being collected first.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace rulka {

template <int C, int D>
class BasicSipHasher {
 public:
  explicit BasicSipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
      : v0_(k0 ^ 0x736f6d6570736575ull),
        v1_(k1 ^ 0x646f72616e646f6dull),
        v2_(k0 ^ 0x6c7967656e657261ull),
        v3_(k1 ^ 0x7465646279746573ull) {}

  void write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    length_ += left;
    if (tail_len_ != 0) {
      const std::size_t take = std::min<std::size_t>(8 - tail_len_, left);
      tail_ |= load_partial(at, take) << (8 * tail_len_);
      tail_len_ += static_cast<unsigned>(take);
      at += take;
      left -= take;
      if (tail_len_ < 8) return;
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
    // The state in locals: the input is bytes, which may alias members, so
    // the compiler would otherwise store and reload it around every load.
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    for (; left >= 8; at += 8, left -= 8) {
      const std::uint64_t m = load_word(at);
      v3 ^= m;
      for (int r = 0; r < C; ++r) round(v0, v1, v2, v3);
      v0 ^= m;
    }
    v0_ = v0;
    v1_ = v1;
    v2_ = v2;
    v3_ = v3;
    tail_ = load_partial(at, left);
    tail_len_ = static_cast<unsigned>(left);
  }

  void write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  // Leaves the state as it is; more writes may follow.
  std::uint64_t finish() const {
    BasicSipHasher s = *this;
    const std::uint64_t b = (length_ & 0xFF) << 56 | tail_;
    s.v3_ ^= b;
    for (int r = 0; r < C; ++r) s.round();
    s.v0_ ^= b;
    s.v2_ ^= 0xFF;
    for (int r = 0; r < D; ++r) s.round();
    return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
  }

 private:
  static void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void round() { round(v0_, v1_, v2_, v3_); }
  // Eight bytes as a little-endian word.
  static std::uint64_t load_word(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    return word;
  }
  // Fewer than eight bytes as the low bytes of a little-endian word.
  static std::uint64_t load_partial(const std::uint8_t* at, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < count; ++b) word |= std::uint64_t{at[b]} << (8 * b);
    return word;
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    for (int r = 0; r < C; ++r) round();
    v0_ ^= m;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;    // pending bytes, little-endian
  unsigned tail_len_ = 0;     // 0..7
  std::uint64_t length_ = 0;  // total bytes written
};

using SipHasher13 = BasicSipHasher<1, 3>;
using SipHasher24 = BasicSipHasher<2, 4>;

inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  SipHasher13 h(k0, k1);
  h.write(bytes);
  return h.finish();
}

}  // namespace rulka
