#pragma once
// Where fresh ids come from. Production draws version-4 ids from the secure
// random source; tests install a seeded source so results are reproducible.
// The source is per thread, so a test's seed never leaks into a worker.
#include <cstdint>

#include "rulka/base/uuid.hpp"

namespace rulka {

// A fresh version-4 id from the current thread's source.
Uuid new_uuid();

// Installs a deterministic source (SplitMix64 over the seed) for the current
// thread while alive; restores the previous source when destroyed.
class ScopedSeededIds {
 public:
  explicit ScopedSeededIds(std::uint64_t seed);
  ~ScopedSeededIds();
  ScopedSeededIds(const ScopedSeededIds&) = delete;
  ScopedSeededIds& operator=(const ScopedSeededIds&) = delete;

 private:
  bool had_previous_;
  std::uint64_t previous_state_;
};

}  // namespace rulka
