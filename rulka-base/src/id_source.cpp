#include "rulka/base/id_source.hpp"

#include <array>
#include <cstring>
#include <memory>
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

// Random bytes drawn in batches of 64 KiB: a subdivided preview takes
// millions of ids, and in 4 KiB batches the secure source's cost per request
// was most of what an id cost.
class RandomPool {
 public:
  void take(std::array<std::uint8_t, 16>& out) {
    if (used_ == kBytes) {
      if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBytes);
      fill_random_bytes({bytes_.get(), kBytes});
      used_ = 0;
    }
    std::memcpy(out.data(), bytes_.get() + used_, out.size());
    used_ += out.size();
  }

 private:
  static constexpr std::size_t kBytes = std::size_t{1} << 16;
  std::unique_ptr<std::uint8_t[]> bytes_;  // allocated at the first draw, per thread
  std::size_t used_ = kBytes;
};
thread_local RandomPool random_pool;

}  // namespace

Uuid new_uuid() {
  std::array<std::uint8_t, 16> bytes;  // every byte is drawn below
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

IdSourceState current_id_source() { return IdSourceState{seeded_state}; }

void continue_id_source(const IdSourceState& state) {
  if (state.seeded) seeded_state = state.seeded;
}

ScopedIdSource::ScopedIdSource(const IdSourceState& state) : previous_(seeded_state) { seeded_state = state.seeded; }

ScopedIdSource::~ScopedIdSource() { seeded_state = previous_; }

}  // namespace rulka
