// What opening a project costs the person who asked for it: the file read,
// the package read and the editor state (the hash that later tells whether
// anything changed is taken once the window is up).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_meshes.hpp"
#include "bench_projects.hpp"
#include "child_process.hpp"
#include "documents.hpp"
#include "rulka/base/heap.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/format/package/package_io.hpp"

namespace rulka::app {
namespace {

void BM_OpenProjectFile(benchmark::State& state) {
  const auto faces = static_cast<std::size_t>(state.range(0));
  ProjectModel model = new_untitled_document();
  const std::size_t rows = 250;
  model.objects.front().mesh = bench::quad_torus(rows, faces / rows, 0.0f, 0);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("rulka-open-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "bench.astevarulka";
  if (!format::save_package_file(path, model, std::nullopt, default_editor_state())) {
    state.SkipWithError("the project could not be saved");
    return;
  }
  model = {};
  for (auto _ : state) {
    auto loaded = load_project(path);
    if (!loaded) {
      state.SkipWithError(project_error_text(loaded.error()).c_str());
      break;
    }
    benchmark::DoNotOptimize(loaded);
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenProjectFile)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Opening in a process that has done nothing before, as opening a project
// from a file browser does: each iteration starts this program again with
// RULKA_BENCH_OPEN_FILE naming the 50-grid project's file; that process
// opens it once (load_project) and reports the time and
// its resident memory, at its peak ("peak_MB") and with the project open
// ("open_MB").
constexpr const char* kOpenVariable = "RULKA_BENCH_OPEN_FILE";

int open_in_this_process(const char* path) {
  keep_heap_warm();  // as the program's main does first
  const auto start = std::chrono::steady_clock::now();
  auto loaded = load_project(path);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!loaded) return 2;
  const auto [peak, open] = bench::resident_megabytes();
  std::printf("%.6f %.3f %.3f\n", ms, peak, open);
  return 0;
}

void BM_OpenProjectFreshProcess(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("rulka-fresh-open-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "bench.astevarulka";
  {
    const ProjectModel model = bench::grid_project(static_cast<std::size_t>(state.range(0)));
    if (!format::save_package_file(path, model, std::nullopt, default_editor_state())) {
      state.SkipWithError("the project could not be saved");
      return;
    }
  }
  double peak = 0, open = 0;
  for (auto _ : state) {
    const auto out = bench::run_child_with(kOpenVariable, path.string());
    double ms = 0, peak_mb = 0, open_mb = 0;
    if (!out || std::sscanf(out->c_str(), "%lf %lf %lf", &ms, &peak_mb, &open_mb) != 3) {
      state.SkipWithError("the opening process failed");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
    peak += peak_mb;
    open += open_mb;
  }
  const auto runs = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["peak_MB"] = peak / runs;
  state.counters["open_MB"] = open / runs;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenProjectFreshProcess)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::app

int main(int argc, char** argv) {
  if (const char* path = std::getenv(rulka::app::kOpenVariable)) return rulka::app::open_in_this_process(path);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
