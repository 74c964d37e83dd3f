#include "rulka/base/id_hash.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "rulka/base/id_set_insert.hpp"
#include "rulka/base/random.hpp"

namespace rulka {

namespace {

HashKey chosen_hash_key() {
  HashKey k;
  if (const char* text = std::getenv("RULKA_HASH_KEY"); text && *text) {
    std::uint64_t seed = 0;
    const auto end = text + std::strlen(text);
    if (std::from_chars(text, end, seed).ptr == end) {
      k.k0 = seed;
      k.k1 = seed * 0x9E3779B97F4A7C15ull + 1;
      return k;
    }
  }
  std::array<std::uint8_t, 16> bytes{};
  fill_random_bytes(bytes);
  std::memcpy(&k.k0, bytes.data(), 8);
  std::memcpy(&k.k1, bytes.data() + 8, 8);
  return k;
}

}  // namespace

const HashKey& process_hash_key() {
  static const HashKey key = [] {
    HashKey k = chosen_hash_key();
    // The ids' last multiply takes k1 with odd constants flipped in: an even
    // k1 keeps that factor odd, never zero, whatever the key.
    k.k1 &= ~std::uint64_t{1};
    return k;
  }();
  return key;
}

void insert_ids(IdSet& set, std::span<const Uuid> ids) {
  set.reserve(set.size() + ids.size());
  // Below this many ids the buckets stay in the nearest caches.
  constexpr std::size_t kByBucketsFrom = 4096;
  if (ids.size() < kByBucketsFrom) {
    for (const Uuid& id : ids) set.insert(id);
    return;
  }
  // One counting pass over ranges of 512 buckets (4 KiB of the bucket
  // array); the ids are moved, not indexed, so the inserting pass reads
  // them in order.
  constexpr unsigned kRangeShift = 9;
  std::vector<std::uint32_t> range(ids.size());
  std::vector<std::uint32_t> start((set.bucket_count() >> kRangeShift) + 2, 0);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    range[i] = static_cast<std::uint32_t>(set.bucket(ids[i]) >> kRangeShift);
    ++start[range[i] + 1];
  }
  for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  std::vector<Uuid> ordered(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) ordered[start[range[i]]++] = ids[i];
  for (const Uuid& id : ordered) set.insert(id);
}

std::vector<Uuid> sorted_ids(const IdSet& ids) {
  // Reserved first: the range constructor would walk the nodes twice.
  std::vector<Uuid> out;
  out.reserve(ids.size());
  for (const Uuid& id : ids) out.push_back(id);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace rulka
