#include "rulka/base/id_source.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "rulka/base/random.hpp"

namespace rulka {
namespace {

thread_local std::optional<std::uint64_t> seeded_state;

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Random bytes drawn in batches: one system call per 256 ids, so building a
// large mesh is not dominated by id generation.
struct RandomPool {
  std::array<std::uint8_t, 4096> bytes{};
  std::size_t used = bytes.size();
  void take(std::array<std::uint8_t, 16>& out) {
    if (used + out.size() > bytes.size()) {
      fill_random_bytes(bytes);
      used = 0;
    }
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(used), out.size(), out.begin());
    used += out.size();
  }
};
thread_local RandomPool random_pool;

}  // namespace

Uuid new_uuid() {
  std::array<std::uint8_t, 16> bytes{};
  if (seeded_state) {
    for (int half = 0; half < 2; ++half) {
      const std::uint64_t v = splitmix64(*seeded_state);
      for (int i = 0; i < 8; ++i) bytes[half * 8 + i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
    }
  } else {
    random_pool.take(bytes);
  }
  return uuid_v4_from_bytes(bytes);
}

ScopedSeededIds::ScopedSeededIds(std::uint64_t seed)
    : had_previous_(seeded_state.has_value()), previous_state_(seeded_state.value_or(0)) {
  seeded_state = seed;
}

ScopedSeededIds::~ScopedSeededIds() {
  if (had_previous_)
    seeded_state = previous_state_;
  else
    seeded_state.reset();
}

}  // namespace rulka
