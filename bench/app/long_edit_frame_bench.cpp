// The program's frame while a long edit runs, against the same frame with
// nothing running: two crossing tori of 49,928 faces each (the subtraction
// of BM_CrossingTori), the interface pass over them, the commit step that
// watches the edit, and the viewport drawn at 1440 x 900 through an EGL
// context on Mesa. With the argument 1 the tori's Subtract computes on its
// helper thread throughout: when it is past half way it is cancelled and
// begun again, so the document never changes and every frame shows the same
// scene. With 2 a long edit runs that computes nothing: the frame's own part
// of watching and showing one. "frame_ms" is the mean of the frames while it
// runs (the frames that begin it, which copy the two meshes, are "start_ms"
// and left out), "frame_cpu_ms" the main thread's own processor time per
// frame (the rest of frame_ms is waiting: for the GPU's threads, and for
// cores and memory the edit shares), "restarts" how often it was begun.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "app/viewport_target.hpp"
#include "bench_meshes.hpp"
#include "bench_timing.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/platform/offscreen_gl.hpp"
#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/long_edit.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "scene_read.hpp"

namespace rulka {
namespace {

ProjectModel crossing_tori() {
  const ScopedSeededIds ids(71);
  ProjectModel model = new_document();
  model.objects.clear();
  SceneObject target = new_scene_object("Target");
  target.mesh = bench::tube_torus(316, 158, 0.0f, {});
  SceneObject cutter = new_scene_object("Cutter");
  cutter.mesh = bench::tube_torus(316, 158, 0.52359878f, {0.5f, 0.2f, 0.1f});
  model.objects.push_back(std::move(target));
  model.objects.push_back(std::move(cutter));
  return model;
}

void BM_FrameDuringLongEdit(benchmark::State& state) {
  const bool running = state.range(0) == 1;
  const bool idle_edit = state.range(0) == 2;
  auto context = platform::OffscreenGlContext::create(false);
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  ImGuiContext* gui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1440, 900);
  io.DeltaTime = 1.0f / 60.0f;
  (void)ui::add_ui_fonts(*io.Fonts);
  io.Fonts->Build();

  ui::UiState shell = ui::UiState::create(crossing_tori());
  Document& document = ui::writable_document(shell);
  for (const SceneObject& object : document.model.objects) document.selection.object_ids.insert(object.id);
  document.selection.active_object_id = document.model.objects.front().id;
  const bench::Target target;
  render::ViewportRenderer renderer = render::create_renderer(document.model, bench::kWidth, bench::kHeight);
  std::uint64_t synced_revision = document.revision;

  const auto frame = [&] {
    ImGui::NewFrame();
    benchmark::DoNotOptimize(ui::show_frame(shell, ui::FrameInputs{}));
    ImGui::Render();
    (void)ui::commit_requests(shell);
    bench::draw_frame(renderer, shell.document(), synced_revision, target);
  };
  if (idle_edit) {
    // A long edit that computes nothing: the frame's own part of one.
    ui::start_long_edit(shell, {"Idle", []() -> ui::LongEditCommit {
                                  while (!current_work()->cancelled()) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  }
                                  check_cancelled();
                                  return {};
                                }});
  }
  for (int i = 0; i < 3; ++i) frame();  // the areas settle their sizes

  // The main thread's own processor time: what the frame does, apart from
  // waiting for a processor the edit holds.
  const auto thread_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  double frames_ms = 0, frames_cpu_ms = 0, start_ms = 0;
  int frames = 0, restarts = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_ms();
    bool begun = false;
    if (running && !ui::long_edit_running(shell)) {
      shell.session.requests.push(ui::request::RunCommand{CommandId::csg_subtract});
      begun = true;
      ++restarts;
    } else if (running && shell.session.long_edit && shell.session.long_edit->progress->fraction() > 0.6f) {
      shell.session.requests.push(ui::request::CancelLongEdit{});
    }
    frame();
    const double ms = bench::ms_since(start);
    state.SetIterationTime(ms / 1000.0);
    if (begun) {
      start_ms += ms;
    } else {
      frames_ms += ms;
      frames_cpu_ms += thread_ms() - cpu_start;
      ++frames;
    }
  }
  if (shell.document().revision != 0) state.SkipWithError("the subtraction committed: the scene changed");
  // Let a running edit go before its document.
  shell.session.requests.push(ui::request::CancelLongEdit{});
  (void)ui::commit_requests(shell);
  state.counters["frame_ms"] = frames > 0 ? frames_ms / frames : 0.0;
  state.counters["frame_cpu_ms"] = frames > 0 ? frames_cpu_ms / frames : 0.0;
  state.counters["start_ms"] = restarts > 0 ? start_ms / restarts : 0.0;
  state.counters["restarts"] = restarts;
  ImGui::DestroyContext(gui);
}
BENCHMARK(BM_FrameDuringLongEdit)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The long edits of BM_LongEditCommitFrames, by its argument: Subdivide of
// a grid to 400,000 faces (0) and to a million (1), Array of a 10,000-face
// torus to 100 copies (2), Freeze Sub-D of a 16,384-face grid at level 3 (3)
// and Bevel of a 99,875-face torus by 0.003 with three segments (4).
struct CommitCase {
  const char* label;
  Mesh (*mesh)();
  std::uint8_t subdivision_level;
  void (*run)(ui::UiState&);
};

void run_subdivide(ui::UiState& shell) { shell.session.requests.push(ui::request::RunCommand{CommandId::subdivide}); }
void run_freeze(ui::UiState& shell) { shell.session.requests.push(ui::request::FreezeSubdivision{}); }
void run_array(ui::UiState& shell) {
  shell.tools.array.count = 100;
  shell.tools.array.offset = {3, 0, 0};
  shell.session.requests.push(ui::request::ActivateTool{CommandId::array});
  shell.session.requests.push(ui::request::ApplyTool{});
}
void run_bevel(ui::UiState& shell) {
  shell.tools.bevel.amount = 0.003f;
  shell.tools.bevel.segments = 3;
  shell.session.requests.push(ui::request::ActivateTool{CommandId::bevel});
  shell.session.requests.push(ui::request::ApplyTool{});
}

const CommitCase kCommitCases[] = {
    {"subdivide_400k", [] { return bench::quad_grid(100'000, true); }, 0, run_subdivide},
    {"subdivide_1M", [] { return bench::quad_grid(250'000, true); }, 0, run_subdivide},
    {"array_1M", [] { return bench::quad_torus_of_about(10'000); }, 0, run_array},
    {"freeze_1M", [] { return bench::quad_grid(16'384, true); }, 3, run_freeze},
    {"bevel_1.6M", [] { return bench::quad_torus(425, 235, 0.0f, 0); }, 0, run_bevel},
};

// The frames that take a long edit's result in, as the program runs them:
// the argument's edit (kCommitCases) runs on its helper thread, the commit
// step commits the result in one frame, the scene is read beside the
// following ones (app::show_document_scene), its studio buffers are made a
// share a frame, and a later frame swaps it in, and the bar goes with it.
// Each iteration is one such edit and its undo, each meeting the studio's
// buffers made afresh as a session's first edit does; its time is the
// longest frame from the one that commits to the first that draws the new
// scene, all on the main thread ("commit_ms", "swap_ms" and "after_swap_ms"
// those frames; the frames between wait for the reading and its buffers and
// draw the old scene). "longest_work_ms" is the longest of those frames
// without its drawing (the commit step and the scene's reading, staging and
// swap): on a software driver the first draw of a big mesh costs what
// orbiting it costs, which a GPU does not pay.
void BM_LongEditCommitFrames(benchmark::State& state) {
  auto context = platform::OffscreenGlContext::create(false);
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  const CommitCase& edited = kCommitCases[state.range(0)];
  state.SetLabel(edited.label);
  ProjectModel model = new_document();
  model.objects.resize(1);
  model.objects.front().mesh = edited.mesh();
  model.objects.front().uv_workspace = new_uv_workspace(model.objects.front().mesh);
  model.objects.front().subdivision_level = edited.subdivision_level;
  ui::UiState shell = ui::UiState::create(std::move(model));
  shell.session.scene_follows = true;
  app::SceneRead read;
  const Document& document = shell.document();
  {
    Document& writable = ui::writable_document(shell);
    writable.selection.object_ids = {writable.model.objects.front().id};
    writable.selection.active_object_id = writable.model.objects.front().id;
    writable.selection.mode = SelectionMode::object;
  }
  shell.session.before_change = [&] { read.stop(nullptr); };
  const bench::Target target;
  render::ViewportRenderer renderer = render::create_renderer(document.model, bench::kWidth, bench::kHeight);
  std::uint64_t synced_revision = document.revision;
  shell.session.shown_scene = document.revision;
  // One frame as the program's: the commit step, the scene, the drawing;
  // `work_ms` is the frame's time before it draws.
  double work_ms = 0;
  const auto frame = [&] {
    const auto start = std::chrono::steady_clock::now();
    (void)ui::commit_requests(shell);
    if (synced_revision != document.revision && app::show_document_scene(read, renderer, shell)) {
      synced_revision = document.revision;
    }
    work_ms = bench::ms_since(start);
    // The scene is the one shown above: the drawing reads none.
    std::uint64_t drawn = document.revision;
    bench::draw_frame(renderer, document, drawn, target);
    return bench::ms_since(start);
  };
  double longest_ms = 0, longest_work_ms = 0, commit_ms = 0, swap_ms = 0, after_ms = 0;
  std::size_t faces_after = 0;
  const auto edit = [&] {
    const std::uint64_t before = document.revision;
    edited.run(shell);
    (void)frame();
    if (!ui::long_edit_running(shell)) return false;
    double longest = 0, longest_work = 0, commit = 0, swap = 0, after = 0;
    while (document.revision == before && ui::long_edit_running(shell)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      commit = frame();
    }
    longest_work = work_ms;
    while (ui::long_edit_running(shell)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const bool swapping = synced_revision != document.revision;
      const double ms = frame();
      longest = std::max(longest, ms);
      longest_work = std::max(longest_work, work_ms);
      if (swapping && synced_revision == document.revision) swap = ms;
    }
    if (document.revision == before) return false;
    after = frame();
    longest_work = std::max(longest_work, work_ms);
    longest_work_ms += longest_work;
    faces_after = 0;
    for (const SceneObject& object : document.model.objects) faces_after += object.mesh.faces.size();
    longest = std::max({longest, commit, after});
    longest_ms += longest;
    commit_ms += commit;
    swap_ms += swap;
    after_ms += after;
    state.SetIterationTime(longest / 1000.0);
    shell.session.requests.push(ui::request::Undo{});
    (void)frame();
    // The next edit meets fresh buffers, as the first edit of a session
    // does, not those this one's result left.
    render::drop_studio_scene(renderer.studio);
    render::sync_scene(renderer, document.model, document.revision);
    (void)frame();
    return true;
  };
  for (auto _ : state) {
    if (!edit()) {
      state.SkipWithError(shell.session.status_line.value_or("the edit did not run as a long edit").c_str());
      return;
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["faces_after"] = static_cast<double>(faces_after);
  state.counters["commit_ms"] = commit_ms / runs;
  state.counters["swap_ms"] = swap_ms / runs;
  state.counters["after_swap_ms"] = after_ms / runs;
  state.counters["longest_ms"] = longest_ms / runs;
  state.counters["longest_work_ms"] = longest_work_ms / runs;
}
BENCHMARK(BM_LongEditCommitFrames)->DenseRange(0, 4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka
