// The CPU work of a scene synchronisation: the snapshot lists the picks,
// overlays and studio read, built from quad tori of 62.5k to 1M triangles.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <set>

#include "render/render_scenes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/studio/studio_renderer.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {
namespace {

ProjectModel tori(std::size_t triangles) { return bench::torus_row(triangles, true); }

template <class T>
std::size_t bytes_of(const std::vector<T>& list) {
  return list.capacity() * sizeof(T);
}

std::size_t bytes_of(const FlatMesh& flat) {
  return bytes_of(flat.positions) + bytes_of(flat.normals) + bytes_of(flat.uvs) + bytes_of(flat.corner_vertices) +
         bytes_of(flat.indices) + bytes_of(flat.triangle_faces) + bytes_of(flat.triangle_source_faces) +
         bytes_of(flat.material_ranges);
}

// The triangle lists: each flat form, placed form and id list once however
// many runs share it.
std::size_t bytes_of_lists(const ViewportRenderer& renderer) {
  std::set<const void*> seen;
  std::size_t bytes = 0;
  for (const DrawList* list : {&renderer.cage, &renderer.display}) {
    bytes += bytes_of(list->meshes) + bytes_of(list->first_triangle);
    for (const DrawnMesh& mesh : list->meshes) {
      bytes += bytes_of(mesh.range_colours);
      if (seen.insert(mesh.placed.get()).second) {
        const PlacedMesh& placed = *mesh.placed;
        bytes += sizeof placed + bytes_of(placed.world) + bytes_of(placed.order) + bytes_of(placed.uvs);
        if (seen.insert(placed.flat.get()).second) bytes += sizeof(FlatMesh) + bytes_of(*placed.flat);
      }
      if (seen.insert(mesh.face_ids.get()).second) bytes += bytes_of(*mesh.face_ids);
    }
  }
  return bytes;
}

std::size_t bytes_of(const SnapshotPickIndex& index) {
  return bytes_of(index.cage_links) + bytes_of(index.faces) + bytes_of(index.edge_ends);
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The snapshot's memory: the triangle lists (flat forms included), the
// vertex and edge records, and apart the pick index.
void count_snapshot(benchmark::State& state, const ViewportRenderer& renderer) {
  const std::size_t snapshot =
      bytes_of_lists(renderer) + bytes_of(renderer.vertex_records) + bytes_of(renderer.edge_records);
  const auto triangles = static_cast<double>(renderer.display.triangle_count());
  state.counters["triangles"] = triangles;
  state.counters["snapshot_MB"] = static_cast<double>(snapshot) / (1024.0 * 1024.0);
  state.counters["triangle_lists_B_per_tri"] = static_cast<double>(bytes_of_lists(renderer)) / triangles;
  state.counters["snapshot_B_per_tri"] = static_cast<double>(snapshot) / triangles;
  state.counters["pick_index_B_per_tri"] = static_cast<double>(bytes_of(renderer.pick_index)) / triangles;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

// Timed from the second synchronisation on, as edits re-synchronise a scene
// whose lists already have their memory: the first one also pays for
// mapping that memory, which some virtual machines make slow (35 us per
// 4 KiB page measured on the development VM). It is reported apart. Each
// synchronisation is at a new revision: every object is flattened again.
void BM_SyncSceneSnapshot(benchmark::State& state) {
  const ProjectModel model = tori(static_cast<std::size_t>(state.range(0)));
  ViewportRenderer renderer;
  std::uint64_t revision = 1;
  const auto start = std::chrono::steady_clock::now();
  sync_scene_snapshot(renderer, model, revision);
  const double first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (auto _ : state) {
    sync_scene_snapshot(renderer, model, ++revision);
    benchmark::DoNotOptimize(renderer.display.meshes.data());
  }
  count_snapshot(state, renderer);
  state.counters["first_sync_ms"] = first_ms;
}
BENCHMARK(BM_SyncSceneSnapshot)->Arg(62'500)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A synchronisation after an edit of every object (a move of its vertices,
// and the move undone next time): each object is flattened and placed anew,
// as the frame after an edit does, without the studio's part. The CPU time
// is the process's, helper threads included.
void BM_SyncSceneSnapshotEdited(benchmark::State& state) {
  const ProjectModel model = tori(static_cast<std::size_t>(state.range(0)));
  ProjectModel moved = model;
  for (SceneObject& object : moved.objects) {
    for (Vertex& vertex : object.mesh.vertices) vertex.position.y += 0.25f;
  }
  ViewportRenderer renderer;
  std::uint64_t revision = 1;
  sync_scene_snapshot(renderer, model, revision);
  sync_scene_snapshot(renderer, moved, ++revision);  // maps in the memory later runs find in the heap
  for (auto _ : state) {
    sync_scene_snapshot(renderer, revision % 2 == 0 ? model : moved, revision + 1);
    ++revision;
    benchmark::DoNotOptimize(renderer.display.meshes.data());
  }
  count_snapshot(state, renderer);
}
BENCHMARK(BM_SyncSceneSnapshotEdited)
    ->Arg(2'000'000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A synchronisation at the revision the flat forms were read at (the
// textures switched): the records are made again, nothing is flattened.
void BM_SyncSceneSnapshotSameRevision(benchmark::State& state) {
  const ProjectModel model = tori(static_cast<std::size_t>(state.range(0)));
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model, 1);
  for (auto _ : state) {
    renderer.material_colours = !renderer.material_colours;
    sync_scene_snapshot(renderer, model, 1);
    benchmark::DoNotOptimize(renderer.display.meshes.data());
  }
  count_snapshot(state, renderer);
}
BENCHMARK(BM_SyncSceneSnapshotSameRevision)->Arg(62'500)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulka::render
