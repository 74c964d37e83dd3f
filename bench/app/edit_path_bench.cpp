// The whole path of a committed edit in the program, against the edit alone:
// subdividing every face of one grid object (the argument is the face count
// after the edit). The path is the command (the algorithm with its edge
// regeneration, the undo entry and the revision), the window title's step
// (which hashes nothing on the path: the hash runs later on a helper thread,
// and not at all for a model the history knows to be the saved one), and
// the next frame's scene synchronisation, upload and drawing at 1440 x 900
// through an EGL context on Mesa (finished with glFinish, which stands in
// for the buffer swap). The reported time is the path's; "edit_ms" is
// subdivide_faces alone, "path_over_edit" their ratio, and the other
// counters each stage of the path: the command, the title's step, the
// frame, and within the frame the scene synchronisation ("scene_sync_ms")
// and the rest of it ("draw_ms"). "undo_ms" is the undo that follows each
// run, outside the path; "hash_off_path_ms" what the title's helper thread
// then spends on the edited model.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "app/viewport_target.hpp"
#include "bench_meshes.hpp"
#include "bench_timing.hpp"
#include "documents.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/mesh_command_dispatch.hpp"
#include "rulka/core/command/mesh_handlers.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/platform/offscreen_gl.hpp"
#include "title_hash.hpp"

namespace rulka::app {
namespace {

using bench::draw_frame;
using bench::Target;

// The frame's title step as the program takes it: a title the hash
// cache or the history can give at once, else the hash put off (a model
// just edited rests first) or left to the helper thread.
std::string title_step(OpenDocument& record, const Document& document, ProjectHashJob& hashing) {
  if (schedule_title_hash(record, document, hashing, std::chrono::steady_clock::now())) return {};
  return window_title(record, document);
}

Document grid_document(std::int64_t quads) {
  ProjectModel model = new_untitled_document();
  SceneObject& object = model.objects.front();
  object.mesh = bench::quad_grid(quads, true);
  object.uv_workspace = new_uv_workspace(object.mesh);
  Document document = create_editor(std::move(model));
  document.selection = SelectionState{};
  document.selection.mode = SelectionMode::object;
  document.selection.object_ids = {object.id};
  document.selection.active_object_id = object.id;
  return document;
}

void BM_SubdivideWholePath(benchmark::State& state) {
  auto context = platform::OffscreenGlContext::create(false);
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  Document document = grid_document(state.range(0) / 4);
  const Mesh& mesh = document.model.objects.front().mesh;
  const IdSet all = all_face_ids(mesh);
  const double edit_ms = bench::fastest_ms(3, [&] { benchmark::DoNotOptimize(subdivide_faces(mesh, all)); });

  OpenDocument record = new_open_document(document.model);
  note_installed_document(record, document);
  ProjectHashJob hashing;
  const Target target;
  render::ViewportRenderer renderer = render::create_renderer(document.model, bench::kWidth, bench::kHeight);
  std::uint64_t synced_revision = document.revision;
  draw_frame(renderer, document, synced_revision, target);
  // Once untimed: a session's first edit also maps in the memory that later
  // ones find in the heap (the first-call benchmarks time that).
  const auto edit_and_undo = [&] {
    (void)run_mesh_command(document, static_cast<std::uint8_t>(CommandId::subdivide));
    (void)title_step(record, document, hashing);
    draw_frame(renderer, document, synced_revision, target);
    undo(document);
    (void)title_step(record, document, hashing);
    draw_frame(renderer, document, synced_revision, target);
  };
  edit_and_undo();
  double command_ms = 0, title_ms = 0, frame_ms = 0, sync_ms = 0, undo_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    (void)run_mesh_command(document, static_cast<std::uint8_t>(CommandId::subdivide));
    const double command = bench::ms_since(start);
    const auto title_start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(title_step(record, document, hashing));
    const double title = bench::ms_since(title_start);
    const auto frame_start = std::chrono::steady_clock::now();
    sync_ms += draw_frame(renderer, document, synced_revision, target);
    const double frame = bench::ms_since(frame_start);
    state.SetIterationTime((command + title + frame) / 1000.0);
    command_ms += command;
    title_ms += title;
    frame_ms += frame;

    // Back to the grid, as the undo command and its frame leave it.
    const auto undo_start = std::chrono::steady_clock::now();
    undo(document);
    undo_ms += bench::ms_since(undo_start);
    (void)title_step(record, document, hashing);
    draw_frame(renderer, document, synced_revision, target);
  }
  // What the title's helper thread spends once the edited model has rested.
  (void)run_mesh_command(document, static_cast<std::uint8_t>(CommandId::subdivide));
  const double hash_ms = bench::fastest_ms(1, [&] { benchmark::DoNotOptimize(format::project_hash(document.model)); });
  undo(document);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["faces_after"] = static_cast<double>(4 * mesh.faces.size());
  state.counters["edit_ms"] = edit_ms;
  state.counters["command_ms"] = command_ms / runs;
  state.counters["title_ms"] = title_ms / runs;
  state.counters["hash_off_path_ms"] = hash_ms;
  state.counters["frame_ms"] = frame_ms / runs;
  state.counters["scene_sync_ms"] = sync_ms / runs;
  state.counters["draw_ms"] = (frame_ms - sync_ms) / runs;
  state.counters["undo_ms"] = undo_ms / runs;
  state.counters["path_over_edit"] = (command_ms + title_ms + frame_ms) / runs / edit_ms;
}
BENCHMARK(BM_SubdivideWholePath)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The command's own parts at the same size, each timed alone and summed over
// the runs: taking the selection's objects ("prepare_ms"), subdividing
// ("edit_ms"), carrying the UV maps over to the new faces ("uv_maps_ms") and
// committing ("commit_ms"). The reported time is their sum.
void BM_SubdivideCommandParts(benchmark::State& state) {
  Document document = grid_document(state.range(0) / 4);
  const auto time_ms = [](auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return bench::ms_since(start);
  };
  double prepare_ms = 0, edit_ms = 0, uv_ms = 0, commit_ms = 0;
  const auto run = [&] {
    std::optional<SubdivideJob> job;
    const double prepare = time_ms([&] { job = prepare_subdivide_selection(document); });
    MeshCommandEdit edit;
    const double subdivide = time_ms([&] {
      for (const SubdivideJob::Object& object : job->objects) {
        if (auto mesh = subdivide_all_faces(object.mesh)) edit.add(object.id, MeshEditResult{std::move(*mesh), {}});
      }
    });
    std::vector<ObjectUvSource> sources;
    for (const SubdivideJob::Object& object : job->objects)
      sources.push_back({object.id, &object.mesh, &object.uv_workspace});
    const double uv = time_ms([&] { bring_uv_maps_along(edit, sources); });
    const double commit =
        time_ms([&] { benchmark::DoNotOptimize(commit_subdivide_selection(document, *job, std::move(edit))); });
    undo(document);
    return std::array{prepare, subdivide, uv, commit};
  };
  (void)run();  // maps in the memory later runs find in the heap
  for (auto _ : state) {
    const auto [prepare, subdivide, uv, commit] = run();
    state.SetIterationTime((prepare + subdivide + uv + commit) / 1000.0);
    prepare_ms += prepare;
    edit_ms += subdivide;
    uv_ms += uv;
    commit_ms += commit;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["prepare_ms"] = prepare_ms / runs;
  state.counters["edit_ms"] = edit_ms / runs;
  state.counters["uv_maps_ms"] = uv_ms / runs;
  state.counters["commit_ms"] = commit_ms / runs;
}
BENCHMARK(BM_SubdivideCommandParts)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::app
