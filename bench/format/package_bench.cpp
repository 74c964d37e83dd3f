// Whole-project files: saving a project into package bytes, loading it back,
// and the project hash taken whenever the document's revision changes. The
// argument is the total face count, spread over 50 quad-grid objects;
// "peak_MB" is the memory one call makes resident at its peak (the model it
// starts from not counted, its result counted).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

#include "bench_projects.hpp"
#include "peak_memory.hpp"
#include "rulka/base/codec.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/format/records/record.hpp"

namespace {

using namespace rulka;
using namespace rulka::format;
using bench::grid_project;

// bench::peak_megabytes runs the call in a forked copy, which leaves every
// page of the heap shared with it: the next save or load would pay a
// copy-on-write fault for each page it writes again (on a virtual machine, a
// flush of every core's address translations each), which the program,
// never forking, never pays. One more call, untimed, takes those faults before Google
// Benchmark runs the loop again.
template <class Run>
double peak_megabytes_then_rewarm(Run&& run) {
  const double megabytes = bench::peak_megabytes(run);
  run();
  return megabytes;
}

std::size_t face_count(const ProjectModel& model) {
  std::size_t faces = 0;
  for (const SceneObject& object : model.objects) faces += object.mesh.faces.size();
  return faces;
}

void BM_SavePackage(benchmark::State& state) {
  const ProjectModel model = grid_project(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto package = save_package(model);
    bytes = package->size();
    benchmark::DoNotOptimize(package);
  }
  state.counters["faces"] = static_cast<double>(face_count(model));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_MB"] = peak_megabytes_then_rewarm([&] { benchmark::DoNotOptimize(save_package(model)); });
}

// What the memory of this machine gives for the bytes a save writes: the
// package of the project of that many faces copied into memory written
// before (second argument 1), and that memory set to zeros (0). A save's
// time per byte is judged against these.
void BM_PackageSizedCopy(benchmark::State& state) {
  const Bytes package = *save_package(grid_project(static_cast<std::size_t>(state.range(0))));
  Bytes target(package.size(), 1);
  for (auto _ : state) {
    if (state.range(1) == 1) {
      std::memcpy(target.data(), package.data(), package.size());
    } else {
      std::memset(target.data(), 0, target.size());
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.counters["MB"] = static_cast<double>(package.size()) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package.size()));
}

// Saving over the previous package, as every save after the first does.
void BM_SavePackageOverEarlier(benchmark::State& state) {
  const ProjectModel model = grid_project(static_cast<std::size_t>(state.range(0)));
  const Bytes earlier = *save_package(model);
  for (auto _ : state) {
    auto package = save_package(model, earlier);
    benchmark::DoNotOptimize(package);
  }
  state.counters["peak_MB"] =
      peak_megabytes_then_rewarm([&] { benchmark::DoNotOptimize(save_package(model, earlier)); });
}

// What the program's Save does: the package with the editor state streamed
// into a file beside the target, flushed to storage and renamed over it,
// each save over what the previous one kept (the first over nothing).
// "first_ms" is the first save of the process: cold memory and a new file.
void BM_SavePackageFile(benchmark::State& state) {
  const ProjectModel model = grid_project(static_cast<std::size_t>(state.range(0)));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("rulka-save-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / "bench.astevarulka";
  const EditorState editor = default_editor_state();
  std::optional<Bytes> kept;
  double first_ms = -1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto saved = kept ? save_package_file(target, model, ReadEarlier{*kept}, editor)
                      : save_package_file(target, model, std::nullopt, editor);
    if (!saved) {
      state.SkipWithError(package_file_error_text(saved.error()).c_str());
      break;
    }
    kept = std::move(*saved);
    if (first_ms < 0)
      first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["first_ms"] = first_ms;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(target)) / 1e6;
  state.counters["peak_MB"] = peak_megabytes_then_rewarm(
      [&] { benchmark::DoNotOptimize(save_package_file(target, model, ReadEarlier{*kept}, editor)); });
  std::filesystem::remove_all(folder);
}

void BM_LoadPackage(benchmark::State& state) {
  const Bytes package = *save_package(grid_project(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto model = load_package(package);
    benchmark::DoNotOptimize(model);
  }
  state.counters["MB"] = static_cast<double>(package.size()) / 1e6;
  state.counters["peak_MB"] = peak_megabytes_then_rewarm([&] { benchmark::DoNotOptimize(load_package(package)); });
}

void BM_ProjectHash(benchmark::State& state) {
  // The same project every run, so that builds compare by the hash shown.
  ScopedSeededIds ids(95);
  ProjectModel model = grid_project(static_cast<std::size_t>(state.range(0)));
  model.metadata.created_at = JsonValue(1.5);  // not the clock's
  model.metadata.modified_at = JsonValue(2.5);
  std::size_t text_bytes = 0;
  (void)write_project_hash_json(model, [&](std::string_view bytes) -> std::expected<void, ByteSinkError> {
    text_bytes += bytes.size();
    return {};
  });
  for (auto _ : state) benchmark::DoNotOptimize(project_hash(model));
  state.counters["text_MB"] = static_cast<double>(text_bytes) / 1e6;
  state.counters["peak_MB"] = peak_megabytes_then_rewarm([&] { benchmark::DoNotOptimize(project_hash(model)); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_bytes));
  state.SetLabel("hash " + std::to_string(project_hash(model)));
}

// The same hash of one big object, as after an edit of a big mesh: its long
// lists are written on as many cores as the process may use.
void BM_ProjectHashOneObject(benchmark::State& state) {
  ScopedSeededIds ids(96);
  ProjectModel model = grid_project(static_cast<std::size_t>(state.range(0)), 1);
  model.metadata.created_at = JsonValue(1.5);
  model.metadata.modified_at = JsonValue(2.5);
  for (auto _ : state) benchmark::DoNotOptimize(project_hash(model));
  state.SetLabel("hash " + std::to_string(project_hash(model)));
  state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}

// Projects of many small objects (the argument; 4-face grids each, 30,000
// of them about 110 MB), opened from their file as the program opens them
// and loaded from the same bytes in memory: opening should cost what the
// load costs, at every count.
struct ManyObjectsFile {
  std::filesystem::path folder;
  std::filesystem::path target;
  explicit ManyObjectsFile(std::size_t objects)
      : folder(std::filesystem::temp_directory_path() /
               ("rulka-open-bench-" + std::to_string(::getpid()) + "-" + std::to_string(objects))),
        target(folder / "many.astevarulka") {
    std::filesystem::create_directories(folder);
    (void)save_package_file(target, grid_project(4 * objects, objects), std::nullopt, default_editor_state());
  }
  ~ManyObjectsFile() { std::filesystem::remove_all(folder); }
};

void BM_OpenManyObjects(benchmark::State& state) {
  const ManyObjectsFile file(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto opened = load_package_file(file.target);
    if (!opened) {
      state.SkipWithError(package_file_error_text(opened.error()).c_str());
      break;
    }
    benchmark::DoNotOptimize(opened);
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file.target)) / 1e6;
}

void BM_LoadManyObjects(benchmark::State& state) {
  const ManyObjectsFile file(static_cast<std::size_t>(state.range(0)));
  const Bytes package = *read_file_bytes(file.target);
  for (auto _ : state) {
    auto loaded = load_package_with_warnings(package);
    benchmark::DoNotOptimize(loaded);
  }
  state.counters["MB"] = static_cast<double>(package.size()) / 1e6;
}

// Hostile packages at the sizes measured when each expansion was bounded:
// 0, 20 KB of paint grids whose counts ask for far more cells than they
// list beside an atlas stored without texels (took 1 GB); 1, 1.26 MB of UV
// maps without entries on a 5,000-face grid (took 1.31 GB); 2 and 3, the
// blob of a 17,600-face grid named by 20 objects (opens) or by 1,500 (grew
// past 13.4 GB once, and refusing took 9 s). "refused" is 1 when the load
// fails.
Bytes with_manifest_edited(const Bytes& package, const std::function<void(JsonObject&)>& edit) {
  PackageEntries entries = *parse_container(package);
  auto& manifest = entries.at(std::string(kManifestEntry));
  JsonValue value = *parse_json(std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()));
  edit(std::get<JsonObject>(value.value));
  const std::string text = print_json(value);
  manifest.assign(text.begin(), text.end());
  return *write_container(entries);
}

JsonValue& member(JsonValue& value, std::initializer_list<std::string_view> path) {
  JsonValue* at = &value;
  for (const std::string_view key : path) at = &std::get<JsonObject>(at->value)[std::string(key)];
  return *at;
}

Bytes hostile_package(std::int64_t which) {
  if (which >= 2) {
    ProjectModel model = grid_project(17'600, 1);
    model.objects[0].uv_workspace = UvWorkspace{};
    const std::size_t users = which == 2 ? 20 : 1'500;
    for (std::size_t i = 1; i < users; ++i) {
      SceneObject object;
      object.id = bench::package_bench_id(900'000 + i);
      object.name = "Shared " + std::to_string(i);
      model.objects.push_back(std::move(object));
    }
    const std::string path = mesh_blob_path(model.objects[0].id);
    return with_manifest_edited(*save_package(model), [&](JsonObject& manifest) {
      for (auto& [key, value] : std::get<JsonObject>(manifest["meshPathsByObjectID"].value)) value = JsonValue(path);
      for (std::size_t i = 1; i < users; ++i) {
        std::get<JsonObject>(manifest["meshPathsByObjectID"].value)[to_upper_uuid_string(model.objects[i].id)] =
            JsonValue(path);
      }
    });
  }
  if (which == 1) {
    return with_manifest_edited(*save_package(grid_project(5'000, 1)), [](JsonObject& manifest) {
      JsonValue& object = std::get<JsonArray>(member(manifest["model"], {"state", "scene", "objects"}).value)[0];
      auto& maps = std::get<JsonArray>(member(object, {"uvWorkspace", "maps"}).value);
      JsonValue map = maps[0];
      member(map, {"faceCoordinates"}) = JsonValue(JsonObject{});
      for (std::uint64_t n = 0; n < 13'000; ++n) {
        member(map, {"id"}) = JsonValue(to_string(bench::package_bench_id(800'000 + n)));
        maps.push_back(map);
      }
    });
  }
  ProjectModel painted = grid_project(16, 1);
  for (Face& face : painted.objects[0].mesh.faces) {
    face.paint_grid = StoredGrid{1, 4096, 4096, {bench::package_bench_id(7)}};
  }
  painted.objects[0].uv_workspace.material_atlas = MaterialAtlas{{}, std::vector<std::uint16_t>(1, 0xFFFF), 8192, 8192};
  return *save_package(painted);
}

void BM_LoadHostilePackage(benchmark::State& state) {
  const Bytes package = hostile_package(state.range(0));
  bool refused = false;
  for (auto _ : state) {
    auto model = load_package_with_warnings(package);
    refused = !model.has_value();
    benchmark::DoNotOptimize(model);
  }
  state.counters["MB"] = static_cast<double>(package.size()) / 1e6;
  state.counters["refused"] = refused ? 1 : 0;
  state.counters["peak_MB"] =
      bench::peak_megabytes([&] { benchmark::DoNotOptimize(load_package_with_warnings(package)); });
}

// The bytes saves write, to compare two builds: each project built and saved
// with seeded ids, in memory and into a file over the first save (as the
// program saves again). The label holds the CRC-32 of each package without
// its checksums entry (which a newer build adds beside the others): equal
// labels from two builds, equal files.
Bytes without_checksums(std::span<const std::uint8_t> package) {
  PackageEntries entries = *parse_container(package);
  entries.erase("mesh-checksums.json");
  return *write_container(entries);
}

std::string crc_text(std::span<const std::uint8_t> bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", crc32(bytes));
  return text;
}

void BM_PackageBytes(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("rulka-bytes-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / "bench.astevarulka";
  std::string label;
  for (auto _ : state) {
    ScopedSeededIds ids(94);
    ProjectModel model = grid_project(static_cast<std::size_t>(state.range(0)));
    model.metadata.created_at = JsonValue(1.5);  // not the clock's
    model.metadata.modified_at = JsonValue(2.5);
    const Bytes package = *save_package(model);
    const Bytes kept = *save_package_file(target, model, std::nullopt, default_editor_state());
    (void)save_package_file(target, model, ReadEarlier{kept}, default_editor_state());
    label = "memory " + crc_text(without_checksums(package)) + " file " +
            crc_text(without_checksums(*read_file_bytes(target)));
  }
  state.SetLabel(label);
  std::filesystem::remove_all(folder);
}

// Sizes above 20000 faces are left out of the CI smoke run.
BENCHMARK(BM_SavePackage)->Arg(500)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageSizedCopy)
    ->Args({500, 0})
    ->Args({500, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePackageOverEarlier)->Arg(500)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePackageFile)->Arg(500)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPackage)->Arg(500)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenManyObjects)->Arg(300)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadManyObjects)->Arg(300)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHostilePackage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageBytes)->Arg(500)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectHash)->Arg(500)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectHashOneObject)->Arg(20'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
