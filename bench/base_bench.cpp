/*
 * Times id generation with and without a seeded source in scope, SipHash over three buffer sizes,
 * and filling an id set. Buffers and ids are prepared before the timed loops, so their cost stays
 * out of the figures.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/siphash.hpp"

namespace {

void BM_NewUuid(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rulka::new_uuid());
}
BENCHMARK(BM_NewUuid);

void BM_SeededUuid(benchmark::State& state) {
  rulka::ScopedSeededIds seed(1);
  for (auto _ : state) benchmark::DoNotOptimize(rulka::new_uuid());
}
BENCHMARK(BM_SeededUuid);

void BM_SipHash13(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(rulka::siphash13(1, 2, bytes));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SipHash13)->Arg(16)->Arg(4096)->Arg(1 << 20);

void BM_IdSetInsert(benchmark::State& state) {
  rulka::ScopedSeededIds seed(2);
  std::vector<rulka::Uuid> ids(static_cast<std::size_t>(state.range(0)));
  for (auto& id : ids) id = rulka::new_uuid();
  for (auto _ : state) {
    rulka::IdSet set;
    // Sized for the full count before inserting; building and destroying the set still falls
    // inside each timed iteration.
    set.reserve(ids.size());
    for (const auto& id : ids) set.insert(id);
    benchmark::DoNotOptimize(set.size());
  }
}
BENCHMARK(BM_IdSetInsert)->Arg(1000)->Arg(100000);

}  // namespace
