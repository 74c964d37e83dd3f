// Whole viewport frames on the GL the program meets on these machines:
// Mesa's llvmpipe through the surfaceless EGL context of the tests, with two
// rasteriser threads unless LP_NUM_THREADS says otherwise, into a
// 1440 x 900 window framebuffer. A frame is what the application does for the
// viewport (camera input, preparation, grid, overlays, the passes and the
// copy into the window) and waits for the GL to finish, so the time is wall
// time with the rasteriser's threads included.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/platform/offscreen_gl.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {
namespace {

constexpr std::uint32_t kWidth = 1440;
constexpr std::uint32_t kHeight = 900;
constexpr ViewportRect kRect{0, 0, kWidth, kHeight};

// One context for the program; made on first use.
bool gl_ready(benchmark::State& state) {
  static const std::unique_ptr<platform::OffscreenGlContext> context = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    auto made = platform::OffscreenGlContext::create(false);
    if (!made) {
      std::fprintf(stderr, "no GL context: %s\n", made.error().c_str());
      return std::unique_ptr<platform::OffscreenGlContext>();
    }
    return std::move(*made);
  }();
  if (!context) state.SkipWithError("no headless GL context");
  return context != nullptr;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The window's framebuffer: an RGBA8 colour texture of the window's size.
class WindowTarget {
 public:
  WindowTarget() {
    glCreateTextures(GL_TEXTURE_2D, 1, &colour_);
    glTextureStorage2D(colour_, 1, GL_RGBA8, kWidth, kHeight);
    glCreateFramebuffers(1, &framebuffer_);
    glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, colour_, 0);
  }
  ~WindowTarget() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &colour_);
  }
  WindowTarget(const WindowTarget&) = delete;
  WindowTarget& operator=(const WindowTarget&) = delete;
  GLuint framebuffer() const { return framebuffer_; }

 private:
  GLuint colour_ = 0;
  GLuint framebuffer_ = 0;
};

ProjectModel starter(bool studio) {
  ScopedSeededIds ids(1);
  ProjectModel model = new_document();
  model.render_settings.is_studio_renderer_enabled = studio;
  return model;
}

// The starter document with its box replaced by a quad sphere of 6 × k²
// faces: a grid box pushed onto the unit sphere.
ProjectModel sphere(std::size_t k, bool studio) {
  ProjectModel model = starter(studio);
  ScopedSeededIds ids(2);
  Mesh mesh = bench::grid_box(k);
  for (Vertex& vertex : mesh.vertices) {
    const Vector3 p = vertex.position - Vector3{0.5f, 0.5f, 0.5f};
    vertex.position = p * (1.0f / std::sqrt(dot(p, p)));
  }
  model.objects[0].mesh = std::move(mesh);
  return model;
}

struct Frame {
  const ProjectModel& model;
  ViewportRenderer& renderer;
  const WindowTarget& window;
  Vector2 drag;
};

// What the application's frame does for the viewport, after the scene is
// synchronised.
void draw_frame(const Frame& f) {
  static const std::array<std::string, 6> labels{"+X", "-X", "+Z", "-Z", "+Y", "-Y"};
  glBindFramebuffer(GL_FRAMEBUFFER, f.window.framebuffer());
  glViewport(0, 0, kWidth, kHeight);
  glClear(GL_COLOR_BUFFER_BIT);
  sync_renderer_selection(f.renderer, f.renderer.selection_copy);
  camera_orbit_pan_zoom(f.renderer, f.drag, {}, 0.0f, kRect);
  prepare_viewport_frame(f.renderer, kRect);
  update_grid(f.renderer, f.model,
              GridInput{.labels = labels, .spacing = 1.0f, .viewport_height = kHeight, .show_uv_seams = false});
  build_viewport_overlays(f.renderer, kRect);
  render_viewport(f.renderer, kRect, f.window.framebuffer());
  glFinish();
}

// arg 0: 0 still camera, 1 orbiting; arg 1: display mode. A still view
// without the studio copies its last picture out; with the studio it draws
// while the refinement accumulates (up to 64 frames): every timed frame is
// one of an accumulation, which starts over at its second frame when it
// has all its samples.
void run_frames(benchmark::State& state, const ProjectModel& model) {
  if (!gl_ready(state)) return;
  const WindowTarget window;
  ViewportRenderer renderer = create_renderer(model, kWidth, kHeight);
  set_display_mode(renderer, static_cast<ShadingMode>(state.range(1)));
  const Frame frame{model, renderer, window, {state.range(0) != 0 ? 4.0f : 0.0f, 0.0f}};
  draw_frame(frame);  // the first frame builds the environment and effect textures
  const bool accumulating = model.render_settings.is_studio_renderer_enabled && state.range(0) == 0;
  const double cpu_start = process_cpu_seconds();
  for (auto _ : state) {
    if (accumulating && !needs_redraw(renderer)) renderer.studio.accumulated_samples = 1;
    draw_frame(frame);
  }
  // All threads, the rasteriser's included: steadier than wall time on a
  // busy machine.
  state.counters["process_cpu_ms"] =
      benchmark::Counter((process_cpu_seconds() - cpu_start) * 1000.0 / static_cast<double>(state.iterations()));
  state.counters["triangles"] = static_cast<double>(renderer.display.triangle_count());
}

void BM_ViewportFrameStarter(benchmark::State& state) { run_frames(state, starter(false)); }
BENCHMARK(BM_ViewportFrameStarter)
    ->ArgNames({"orbit", "mode"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// arg 2: the effects on, 1 ambient occlusion + 2 bloom (3 the defaults).
void BM_ViewportFrameStarterStudio(benchmark::State& state) {
  ProjectModel model = starter(true);
  model.render_settings.is_ambient_occlusion_enabled = (state.range(2) & 1) != 0;
  model.render_settings.is_bloom_enabled = (state.range(2) & 2) != 0;
  run_frames(state, model);
}
BENCHMARK(BM_ViewportFrameStarterStudio)
    ->ArgNames({"orbit", "mode", "effects"})
    ->Args({0, 0, 3})
    ->Args({1, 0, 3})
    ->Args({1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 6 × 130² = 101,400 quad faces.
void BM_ViewportFrameSphere100k(benchmark::State& state) { run_frames(state, sphere(130, false)); }
BENCHMARK(BM_ViewportFrameSphere100k)
    ->ArgNames({"orbit", "mode"})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same sphere lit: the studio's passes on a mesh of many small
// triangles.
void BM_ViewportFrameSphere100kStudio(benchmark::State& state) { run_frames(state, sphere(130, true)); }
BENCHMARK(BM_ViewportFrameSphere100kStudio)
    ->ArgNames({"orbit", "mode"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace rulka::render
