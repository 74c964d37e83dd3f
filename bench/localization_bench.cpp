#include <benchmark/benchmark.h>

#include <string>

#include "rulka/localization/localizer.hpp"

namespace {

const rulka::Localizer& english() {
  static const rulka::Localizer localizer = rulka::Localizer::create();
  return localizer;
}

// Building a localiser: copy and parse the whole resource, fill the entry map.
void BM_LocalizerCreate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rulka::Localizer::create());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rulka::english_resource_text().size()));
}
BENCHMARK(BM_LocalizerCreate);

// The per-frame case: a plain label.
void BM_TrPlain(benchmark::State& state) {
  const rulka::Localizer& localizer = english();
  for (auto _ : state) benchmark::DoNotOptimize(rulka::tr(localizer, "menu-export-obj-colors"));
}
BENCHMARK(BM_TrPlain);

// An id built at run time that the resource lacks: the bracketed rendering.
void BM_TrMissing(benchmark::State& state) {
  const rulka::Localizer& localizer = english();
  const std::string id = "action-" + std::string("alignToFace") + "-title";
  for (auto _ : state) benchmark::DoNotOptimize(rulka::tr(localizer, id));
}
BENCHMARK(BM_TrMissing);

// A message with two number arguments, built per call as the interface does.
void BM_FormatTwoNumbers(benchmark::State& state) {
  const rulka::Localizer& localizer = english();
  for (auto _ : state) {
    const rulka::MessageArguments arguments{{"added", 128}, {"removed", 4096}};
    benchmark::DoNotOptimize(rulka::format_message(localizer, "csg-subtraction-committed", arguments));
  }
}
BENCHMARK(BM_FormatTwoNumbers);

// A select expression on the plural category of a number.
void BM_FormatPlural(benchmark::State& state) {
  const rulka::Localizer& localizer = english();
  std::uint32_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rulka::tr_with_number(localizer, "bevel-committed-faces", "count", count));
    count = (count + 1) % 3;
  }
}
BENCHMARK(BM_FormatPlural);

// Seven text arguments, the largest argument set of the resource.
void BM_FormatSevenTexts(benchmark::State& state) {
  const rulka::Localizer& localizer = english();
  for (auto _ : state) {
    const rulka::MessageArguments arguments{{"rate", "60"},   {"cpu", "2.41"},     {"prep", "0.35"},  {"gpu", "4.02"},
                                            {"wait", "0.10"}, {"acquire", "0.05"}, {"submit", "0.21"}};
    benchmark::DoNotOptimize(rulka::format_message(localizer, "viewport-fps-diagnostics", arguments));
  }
}
BENCHMARK(BM_FormatSevenTexts);

// A message that shows another message.
void BM_FormatReference(benchmark::State& state) {
  const rulka::Localizer& localizer = english();
  for (auto _ : state) benchmark::DoNotOptimize(rulka::tr(localizer, "help-scene-light-workflow"));
}
BENCHMARK(BM_FormatReference);

}  // namespace
