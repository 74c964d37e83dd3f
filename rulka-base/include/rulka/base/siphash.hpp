#pragma once
// SipHash with C compression rounds per 8-byte block and D finalisation
// rounds. SipHash-1-3 keys the id containers and hashes the project JSON; the
// streaming form lets a large text hash without being collected first.
#include <bit>
#include <cstdint>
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
    length_ += bytes.size();
    std::size_t i = 0;
    while (i < bytes.size() && tail_len_ != 0) {
      tail_ |= std::uint64_t{bytes[i++]} << (8 * tail_len_);
      if (++tail_len_ == 8) {
        compress(tail_);
        tail_ = 0;
        tail_len_ = 0;
      }
    }
    for (; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t m = 0;
      for (int b = 0; b < 8; ++b) m |= std::uint64_t{bytes[i + b]} << (8 * b);
      compress(m);
    }
    for (; i < bytes.size(); ++i) tail_ |= std::uint64_t{bytes[i]} << (8 * tail_len_++);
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
  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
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
