#pragma once
// Where fresh ids come from. Production draws version-4 ids from the secure
// random source; tests install a seeded source so results are reproducible.
// The source is per thread, so a test's seed never leaks into a worker.
#include <cstdint>
#include <optional>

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

// Where a thread's source stands, for work that moves to a helper thread and
// must draw the ids the calling thread would have drawn (a long edit computed
// off the frame gives the ids the synchronous edit gives):
//
//   const IdSourceState start = current_id_source();    // the owner
//   ... on the helper:  ScopedIdSource ids(start); work(); after = current_id_source();
//   continue_id_source(after);                          // the owner, afterwards
//
// A random source has no position: it hands nothing over, and each thread
// keeps drawing from its own.
struct IdSourceState {
  std::optional<std::uint64_t> seeded;  // the seeded source's state, none for the random source
  friend bool operator==(const IdSourceState&, const IdSourceState&) = default;
};

IdSourceState current_id_source();

// The calling thread draws on from `state`: a seeded state replaces its own,
// a random one leaves it as it is.
void continue_id_source(const IdSourceState& state);

// Installs `state` for the current thread while alive; restores the
// previous source when destroyed.
class ScopedIdSource {
 public:
  explicit ScopedIdSource(const IdSourceState& state);
  ~ScopedIdSource();
  ScopedIdSource(const ScopedIdSource&) = delete;
  ScopedIdSource& operator=(const ScopedIdSource&) = delete;

 private:
  std::optional<std::uint64_t> previous_;
};

}  // namespace rulka
