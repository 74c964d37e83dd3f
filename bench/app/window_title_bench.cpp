// The window title is asked for every frame. While the camera orbits, the
// editor state changes every frame and the document revision does not:
// the title must not hash the project again.
#include <benchmark/benchmark.h>

#include "bench_meshes.hpp"
#include "documents.hpp"
#include "rulka/format/project_hash/project_hash.hpp"

namespace rulka::app {
namespace {

Document document_with_faces(std::size_t faces) {
  ProjectModel model = new_untitled_document();
  const std::size_t rows = 250;
  model.objects.front().mesh = bench::quad_torus(rows, faces / rows, 0.0f, 0);
  return create_editor(std::move(model));
}

void BM_WindowTitleWhileOrbiting(benchmark::State& state) {
  const Document document = document_with_faces(static_cast<std::size_t>(state.range(0)));
  OpenDocument record = new_open_document(document.model);
  (void)window_title(record, document);  // the first frame hashes once
  for (auto _ : state) {
    // What the frame does after each orbit step: a new editor state.
    record.editor_state.camera.yaw += 0.01f;
    record.title_revision.reset();
    benchmark::DoNotOptimize(window_title(record, document));
  }
  state.counters["faces"] = static_cast<double>(document.model.objects.front().mesh.faces.size());
}
BENCHMARK(BM_WindowTitleWhileOrbiting)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// For comparison: what each such frame cost when the title hashed the project.
void BM_ProjectHash(benchmark::State& state) {
  const Document document = document_with_faces(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(format::project_hash(document.model));
}
BENCHMARK(BM_ProjectHash)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rulka::app
