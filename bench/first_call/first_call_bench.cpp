// The first call of a process against later ones: a user's first edit or
// save of a session is a first call, which also maps in the memory that
// later calls find ready in the heap. Each benchmark iteration starts this
// program again with RULKA_BENCH_FIRST_CALL naming the case; that process
// builds the input, times the call once (first_ms) and then the best of
// three more (warm_ms). The reported time is the first call's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench_meshes.hpp"
#include "bench_projects.hpp"
#include "child_process.hpp"
#include "rulka/base/heap.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/modeling/extrude_faces.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"
#include "rulka/core/topology/triangulation.hpp"
#include "rulka/format/package/package_io.hpp"

namespace {

constexpr const char* kCaseVariable = "RULKA_BENCH_FIRST_CALL";

struct Times {
  double first_ms = 0;
  double warm_ms = 0;
};

// Times `call` (its result freed untimed) once, then the best of three.
template <class Call>
Times time_calls(Call&& call) {
  Times times;
  for (int run = 0; run < 4; ++run) {
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(result);
    if (run == 0) {
      times.first_ms = ms;
    } else if (run == 1 || ms < times.warm_ms) {
      times.warm_ms = ms;
    }
  }
  return times;
}

Times run_case(const std::string& name, std::int64_t size) {
  if (name == "catmull_clark_3") {
    const rulka::Mesh mesh = rulka::bench::quad_torus_of_about(size);
    const rulka::IdSet hidden;
    return time_calls([&] { return rulka::evaluate_mesh(mesh, 3, hidden); });
  }
  if (name == "subdivide" || name == "triangulate") {
    const rulka::Mesh mesh = rulka::bench::quad_grid(size, true);
    rulka::IdSet all;
    for (const rulka::Face& face : mesh.faces) all.insert(face.id);
    if (name == "triangulate") return time_calls([&] { return rulka::triangulate_faces(mesh, all); });
    return time_calls([&] { return rulka::subdivide_faces(mesh, all); });
  }
  if (name == "extrude_region") {
    const rulka::Mesh mesh = rulka::bench::quad_grid(size, true);
    rulka::IdSet half;
    for (std::size_t f = 0; f < mesh.faces.size() / 2; ++f) half.insert(mesh.faces[f].id);
    return time_calls([&] { return rulka::extrude_faces(mesh, half, 0.5f, false); });
  }
  const rulka::ProjectModel model = rulka::bench::grid_project(static_cast<std::size_t>(size));
  return time_calls([&] { return rulka::format::save_package(model); });
}

// The child's part: one case, its two times on stdout.
int run_child(const char* spec) {
  rulka::keep_heap_warm();  // as the program's main does first
  char name[64] = {};
  long long size = 0;
  if (std::sscanf(spec, "%63s %lld", name, &size) != 2) return 2;
  const Times times = run_case(name, size);
  std::printf("%.6f %.6f\n", times.first_ms, times.warm_ms);
  return 0;
}

// Starts this program on `name` at `size` and reads its times.
std::optional<Times> spawn_case(const char* name, std::int64_t size) {
  const auto out = rulka::bench::run_child_with(kCaseVariable, std::string(name) + " " + std::to_string(size));
  Times times;
  if (!out || std::sscanf(out->c_str(), "%lf %lf", &times.first_ms, &times.warm_ms) != 2) return std::nullopt;
  return times;
}

void run_first_call(benchmark::State& state, const char* name) {
  double first = 0, warm = 0;
  for (auto _ : state) {
    const auto times = spawn_case(name, state.range(0));
    if (!times) {
      state.SkipWithError("the first-call process failed");
      return;
    }
    state.SetIterationTime(times->first_ms / 1000.0);
    first += times->first_ms;
    warm += times->warm_ms;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["first_ms"] = first / runs;
  state.counters["warm_ms"] = warm / runs;
  state.counters["first_over_warm"] = warm > 0 ? first / warm : 0;
}

// Catmull-Clark preview at level 3 of a closed quad torus.
void BM_FirstCatmullClarkLevel3(benchmark::State& state) { run_first_call(state, "catmull_clark_3"); }
// Subdividing every face of a quad grid.
void BM_FirstSubdivideAll(benchmark::State& state) { run_first_call(state, "subdivide"); }
// Extruding the lower half of a quad grid's rows as one region.
void BM_FirstExtrudeRegion(benchmark::State& state) { run_first_call(state, "extrude_region"); }
// Triangulating every face of a quad grid.
void BM_FirstTriangulateAll(benchmark::State& state) { run_first_call(state, "triangulate"); }
// Saving the 50-grid project into package bytes.
void BM_FirstSavePackage(benchmark::State& state) { run_first_call(state, "save"); }

BENCHMARK(BM_FirstCatmullClarkLevel3)
    ->Arg(1'000)
    ->Arg(50'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSubdivideAll)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstExtrudeRegion)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstTriangulateAll)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSavePackage)->Arg(500)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* spec = std::getenv(kCaseVariable)) return run_child(spec);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
