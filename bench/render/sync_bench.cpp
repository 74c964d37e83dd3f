// The CPU work of a scene synchronisation: the snapshot lists the picks,
// overlays and studio read, built from quad tori of 62.5k to 1M triangles.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "render/render_scenes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/studio/studio_renderer.hpp"
#include "rulka/render/viewport_renderer.hpp"

namespace rulka::render {
namespace {

ProjectModel tori(std::size_t triangles) { return bench::torus_row(triangles, true); }

template <class T>
std::size_t bytes_of(const std::vector<T>& list) {
  return list.capacity() * sizeof(T);
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Timed from the second synchronisation on, as edits re-synchronise a scene
// whose lists already have their memory: the first one also pays for
// mapping that memory, which some virtual machines make slow (35 us per
// 4 KiB page measured on the development VM). It is reported apart.
void BM_SyncSceneSnapshot(benchmark::State& state) {
  const ProjectModel model = tori(static_cast<std::size_t>(state.range(0)));
  ViewportRenderer renderer;
  const auto start = std::chrono::steady_clock::now();
  sync_scene_snapshot(renderer, model);
  const double first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (auto _ : state) {
    sync_scene_snapshot(renderer, model);
    benchmark::DoNotOptimize(renderer.display_records.data());
  }
  const std::size_t snapshot = bytes_of(renderer.cage_records) + bytes_of(renderer.display_records) +
                               bytes_of(renderer.vertex_records) + bytes_of(renderer.edge_records);
  state.counters["triangles"] = static_cast<double>(renderer.display_records.size());
  state.counters["snapshot_MB"] = static_cast<double>(snapshot) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = peak_rss_mb();
  state.counters["first_sync_ms"] = first_ms;
}
BENCHMARK(BM_SyncSceneSnapshot)->Arg(62'500)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::render
