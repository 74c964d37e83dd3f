// What opening a project costs the person who asked for it: the file read,
// the package read, the editor state and the hash that later tells whether
// anything changed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_meshes.hpp"
#include "documents.hpp"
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

}  // namespace
}  // namespace rulka::app
