// What the program holds per drawn triangle: the two subdivision previews
// that a small file can make (64 objects on one 256-face blob at Sub-D 3;
// one 16,384-face grid at Sub-D 3, painted, with the studio on), a plain
// dense mesh (a grid of a million quads without Sub-D, studio off and on)
// and many objects whose faces carry paint cells (250 grids of 1,024 faces,
// each face 2 x 2 cells of two materials, no UV layout),
// synchronised and drawn once at 1440 x 900 on Mesa's llvmpipe, whose GL
// buffers live in the process.
//
// Counters, per drawn triangle of the display:
//   held_B_per_tri  what the renderer holds afterwards: the studio's GL
//                   buffers (vertices, triangles, clip lanes), its normals,
//                   the flat and placed forms, the pick index and the
//                   overlay buffer;
//   peak_B_per_tri  the process's peak resident memory over the
//                   synchronisation and the frame, above what it held before
//                   (each run in a fresh child process, with its own context);
//   with_document_B_per_tri  that peak with the document and the context
//                   (all the process held) included.
// "triangles" is the display's triangle count, "peak_MB" the peak itself.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/platform/offscreen_gl.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {
namespace {

constexpr std::uint32_t kWidth = 1440;
constexpr std::uint32_t kHeight = 900;

ProjectModel blobs() {
  ScopedSeededIds ids(5);
  ProjectModel model = new_document();
  model.objects.clear();
  const Mesh blob = bench::quad_torus(16, 16, 0.0f, 0);
  for (int i = 0; i < 64; ++i) {
    SceneObject object = new_scene_object("Blob");
    object.mesh = blob;
    object.transform.position = {3.0f * static_cast<float>(i % 8), 0.0f, 3.0f * static_cast<float>(i / 8)};
    object.uv_workspace = new_uv_workspace(object.mesh);
    object.subdivision_level = 3;
    model.objects.push_back(std::move(object));
  }
  return model;
}

ProjectModel painted_grid() {
  ScopedSeededIds ids(5);
  ProjectModel model = new_document();
  model.objects.clear();
  SceneObject object = new_scene_object("Grid");
  object.mesh = bench::quad_grid(16384, true);
  object.uv_workspace = new_uv_workspace(object.mesh);
  object.subdivision_level = 3;
  MaterialAtlas atlas;
  atlas.width = 256;
  atlas.height = 256;
  atlas.material_ids = {model.materials.front().id};
  atlas.texels.assign(256 * 256, kNoAtlasMaterial);
  for (std::size_t i = 0; i < atlas.texels.size(); i += 3) atlas.texels[i] = 0;
  object.uv_workspace.material_atlas = atlas;
  model.objects.push_back(std::move(object));
  model.render_settings.is_studio_renderer_enabled = true;
  return model;
}

// A million quads in one plain object, without Sub-D.
ProjectModel plain_grid() {
  ScopedSeededIds ids(5);
  ProjectModel model = new_document();
  model.objects.clear();
  SceneObject object = new_scene_object("Grid");
  object.mesh = bench::quad_grid(1'000'000, true);
  object.uv_workspace = new_uv_workspace(object.mesh);
  model.objects.push_back(std::move(object));
  return model;
}

ProjectModel plain_grid_in_the_studio() {
  ProjectModel model = plain_grid();
  model.render_settings.is_studio_renderer_enabled = true;
  return model;
}

// 250 objects of 1,024 faces, each face painted in 2 x 2 cells of two
// materials, as files store cell paint: no UV layout, no atlas.
ProjectModel painted_objects() {
  ScopedSeededIds ids(5);
  ProjectModel model = new_document();
  model.objects.clear();
  Mesh mesh = bench::quad_grid(1024, false);
  const Uuid first = model.materials[0].id;
  const Uuid second = model.materials[1].id;
  for (Face& face : mesh.faces) {
    StoredGrid grid;
    grid.subdivisions = grid.columns = grid.rows = 2;
    grid.cells = {first, second, second, first};
    face.paint_grid = grid;
  }
  for (int i = 0; i < 250; ++i) {
    SceneObject object = new_scene_object("Painted");
    object.mesh = mesh;
    object.transform.position = {40.0f * static_cast<float>(i % 16), 0.0f, 40.0f * static_cast<float>(i / 16)};
    model.objects.push_back(std::move(object));
  }
  return model;
}

double status_kilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1));
  }
  return 0;
}

struct Measured {
  double triangles = 0;
  double held = 0;
  double peak = 0;
  double whole_peak = 0;
};

// In a child of its own: a context, an empty renderer, then the scene
// synchronised and one frame drawn.
Measured measure_in_child(ProjectModel (*make)()) {
  const ProjectModel model = make();
  std::array<int, 2> channel{};
  if (pipe(channel.data()) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    Measured out;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    auto context = platform::OffscreenGlContext::create(false);
    if (context) {
      ViewportRenderer renderer = create_renderer(ProjectModel{}, kWidth, kHeight);
      glFinish();
      // The peak from here on: "5" resets the high-water mark to the present.
      { std::ofstream("/proc/self/clear_refs") << "5"; }
      const double before = status_kilobytes("VmRSS:");
      sync_scene(renderer, model, 1);
      const ViewportRect rect{0, 0, kWidth, kHeight};
      prepare_viewport_frame(renderer, rect);
      build_viewport_overlays(renderer, rect);
      render_viewport(renderer, rect, 0);
      glFinish();
      out.triangles = static_cast<double>(renderer.display.triangle_count());
      out.held = static_cast<double>(held_scene_bytes(renderer));
      out.peak = (status_kilobytes("VmHWM:") - before) * 1024.0;
      out.whole_peak = status_kilobytes("VmHWM:") * 1024.0;
    }
    const bool sent = write(channel[1], &out, sizeof out) == sizeof out;
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  Measured out;
  if (child > 0) {
    if (read(channel[0], &out, sizeof out) != sizeof out) out = {};
    waitpid(child, nullptr, 0);
  }
  close(channel[0]);
  return out;
}

void report(benchmark::State& state, ProjectModel (*make)()) {
  Measured m;
  for (auto _ : state) m = measure_in_child(make);
  if (m.triangles == 0) {
    state.SkipWithError("no headless GL context");
    return;
  }
  state.counters["triangles"] = m.triangles;
  state.counters["held_B_per_tri"] = m.held / m.triangles;
  state.counters["peak_B_per_tri"] = m.peak / m.triangles;
  state.counters["with_document_B_per_tri"] = m.whole_peak / m.triangles;
  state.counters["peak_MB"] = m.peak / 1e6;
}

void BM_PreviewMemoryBlobs(benchmark::State& state) { report(state, blobs); }
BENCHMARK(BM_PreviewMemoryBlobs)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PreviewMemoryPaintedGrid(benchmark::State& state) { report(state, painted_grid); }
BENCHMARK(BM_PreviewMemoryPaintedGrid)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainGridMemory(benchmark::State& state) { report(state, plain_grid); }
BENCHMARK(BM_PlainGridMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainGridMemoryInTheStudio(benchmark::State& state) { report(state, plain_grid_in_the_studio); }
BENCHMARK(BM_PlainGridMemoryInTheStudio)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PaintedObjectsMemory(benchmark::State& state) { report(state, painted_objects); }
BENCHMARK(BM_PaintedObjectsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::render
