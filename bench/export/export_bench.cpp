// The export writers at several sizes. Faces are quads, so a mesh of n faces
// writes 2n triangles: the 500k-face size is the "1M triangles" figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_meshes.hpp"
#include "peak_memory.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/format/export/glb.hpp"
#include "rulka/format/export/gltf.hpp"
#include "rulka/format/export/obj.hpp"
#include "rulka/format/export/stl.hpp"
#include "rulka/format/export/texture.hpp"
#include "rulka/format/export/usdz.hpp"
#include "rulka/format/export/vertex_obj.hpp"

namespace rulka {
namespace {

enum class Uvs : int {
  defaults = 0,   // every quad (0,0)-(1,1): the bake's cell layout
  unwrapped = 1,  // every quad its own square of UV space: the UV-map layout, a tile as large as the faces ask
  atlas = 2,      // unwrapped and painted in a 512 x 512 material atlas: the UV-map layout at 512 x 512
};

// A closed torus of about `faces` quads, one object, moved and turned, with
// three materials over its faces.
ProjectModel torus_scene(std::size_t faces, Uvs uvs) {
  const bool unwrapped = uvs != Uvs::defaults;
  ScopedSeededIds ids(faces);
  const auto columns = static_cast<std::size_t>(std::sqrt(static_cast<double>(faces) / 4.0));
  const std::size_t rows = (faces + columns - 1) / columns;
  ProjectModel model;
  for (const ColorRgba colour :
       {ColorRgba{0.8f, 0.2f, 0.1f, 1}, ColorRgba{0.1f, 0.5f, 0.9f, 1}, ColorRgba{0.9f, 0.9f, 0.2f, 1}}) {
    Material material;
    material.id = new_uuid();
    material.color = colour;
    model.materials.push_back(material);
  }
  SceneObject object;
  object.id = new_uuid();
  object.name = "Torus";
  object.mesh = bench::quad_torus(rows, columns, 0.0f, 0);
  object.transform = {{1, 2, 3}, {0.2f, 0.4f, 0.6f}, {1, 1, 1}};
  for (std::size_t f = 0; f < object.mesh.faces.size(); ++f) {
    object.mesh.faces[f].material_id = model.materials[f % 3].id;
    if (unwrapped) {
      const float u = static_cast<float>(f % columns) / static_cast<float>(columns);
      const float v = static_cast<float>(f / columns) / static_cast<float>(rows);
      const float du = 0.9f / static_cast<float>(columns), dv = 0.9f / static_cast<float>(rows);
      object.mesh.faces[f].uvs = {{u, v}, {u + du, v}, {u + du, v + dv}, {u, v + dv}};
    }
  }
  object.uv_workspace = new_uv_workspace(object.mesh);
  if (uvs == Uvs::atlas) {
    MaterialAtlas atlas = new_material_atlas(512, 512);
    for (const Material& m : model.materials) atlas.material_ids.push_back(m.id);
    for (std::size_t t = 0; t < atlas.texels.size(); ++t)
      atlas.texels[t] = static_cast<std::uint16_t>((t / 37) % 4 == 3 ? kNoAtlasMaterial : (t / 37) % 4);
    object.uv_workspace.material_atlas = std::move(atlas);
  }
  model.objects.push_back(std::move(object));
  return model;
}

// The machine is shared: run with --benchmark_repetitions=N and read "min".
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The textured writers' sizes: the atlas from 10k to 1M triangles, the other
// two UV kinds at 1M.
void textured_sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"faces", "uvs"});
  for (const std::int64_t faces : {10'000, 100'000, 500'000, 1'000'000}) b->Args({faces, 2});
  b->Args({500'000, 0})->Args({500'000, 1});
}

void set_counters(benchmark::State& state, const ProjectModel& model, std::size_t bytes) {
  state.counters["faces"] = static_cast<double>(model.objects.front().mesh.faces.size());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_WriteStl(benchmark::State& state) {
  const ProjectModel model = torus_scene(static_cast<std::size_t>(state.range(0)), Uvs::defaults);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto file = format::write_stl(model, "torus", 25.4f);
    bytes = file->bytes.size();
    benchmark::DoNotOptimize(file);
  }
  set_counters(state, model, bytes);
}
BENCHMARK(BM_WriteStl)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(500'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

void BM_WriteObjVertexColors(benchmark::State& state) {
  const ProjectModel model = torus_scene(static_cast<std::size_t>(state.range(0)), Uvs::defaults);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto file = format::write_obj_vertex_colors(model, "torus", 1.0f, "mm");
    bytes = file->bytes.size();
    benchmark::DoNotOptimize(file);
  }
  set_counters(state, model, bytes);
}
BENCHMARK(BM_WriteObjVertexColors)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(500'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

// The writers with the subdivision preview on, which write the preview: a
// quarter of the faces at level 1 give as many triangles as the plain sizes.
// Writer 0 STL, 1 vertex-colour OBJ, 2 GLB, 3 textured OBJ (the last two
// also bake the preview's faces).
void BM_WriteSubdivided(benchmark::State& state) {
  ProjectModel model = torus_scene(static_cast<std::size_t>(state.range(0)), Uvs::defaults);
  model.objects.front().subdivision_level = 1;
  std::size_t bytes = 0;
  for (auto _ : state) {
    switch (state.range(1)) {
      case 0: bytes = format::write_stl(model, "torus", 25.4f)->bytes.size(); break;
      case 1: bytes = format::write_obj_vertex_colors(model, "torus", 1.0f, "mm")->bytes.size(); break;
      case 2: bytes = format::write_glb(model, "torus", 0.001f)->bytes.size(); break;
      default: bytes = format::write_obj_textured(model, "torus", 1.0f, "mm")->front().bytes.size(); break;
    }
    benchmark::DoNotOptimize(bytes);
  }
  set_counters(state, model, bytes);
}
BENCHMARK(BM_WriteSubdivided)
    ->ArgNames({"faces", "writer"})
    ->Args({25'000, 0})
    ->Args({125'000, 0})
    ->Args({125'000, 1})
    ->Args({25'000, 2})
    ->Args({25'000, 3})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

// Textured writers: with an unwrapped map the bake's texture grows with the
// face count (8192 x 8192 from about 260k faces) and its PNG dominates; with
// a material atlas it is the atlas's size.
void BM_WriteObjTextured(benchmark::State& state) {
  const ProjectModel model = torus_scene(static_cast<std::size_t>(state.range(0)), static_cast<Uvs>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto files = format::write_obj_textured(model, "torus", 1.0f, "mm");
    bytes = files->front().bytes.size();
    benchmark::DoNotOptimize(files);
  }
  set_counters(state, model, bytes);
}
BENCHMARK(BM_WriteObjTextured)
    ->Apply(textured_sizes)
    ->Args({10'000, 1})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

void BM_BakePaintTexture(benchmark::State& state) {
  const ProjectModel model = torus_scene(static_cast<std::size_t>(state.range(0)), static_cast<Uvs>(state.range(1)));
  std::size_t side = 0;
  for (auto _ : state) {
    const auto texture = format::bake_paint_texture(model);
    side = texture->width;
    benchmark::DoNotOptimize(texture);
  }
  state.counters["side"] = static_cast<double>(side);
}
BENCHMARK(BM_BakePaintTexture)
    ->ArgNames({"faces", "uvs"})
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({10'000, 2})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

// 10k separate quads: 10k open loops of four edges each.
void BM_CloseBoundaryLoops(benchmark::State& state) {
  const auto quads = static_cast<std::size_t>(state.range(0));
  format::ColoredMeshBuilder open;
  for (std::size_t q = 0; q < quads; ++q) {
    const auto x = static_cast<float>(q % 100) * 2.0f, y = static_cast<float>(q / 100) * 2.0f;
    const std::uint64_t a = open.intern({x, y, 0}, {1, 0, 0, 1}), b = open.intern({x + 1, y, 0}, {1, 0, 0, 1}),
                        c = open.intern({x + 1, y + 1, 0}, {1, 0, 0, 1}), d = open.intern({x, y + 1, 0}, {1, 0, 0, 1});
    open.triangles.push_back({a, b, c});
    open.triangles.push_back({a, c, d});
  }
  for (auto _ : state) {
    state.PauseTiming();
    format::ColoredMeshBuilder builder = open;
    state.ResumeTiming();
    format::close_boundary_loops(builder);
    benchmark::DoNotOptimize(builder.triangles.data());
  }
}
BENCHMARK(BM_CloseBoundaryLoops)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

// Textured writers by UV kind: with default UVs the bake's cells shrink to
// fit 8192 x 8192 from about 170k faces, with an unwrapped map its tile is
// 8192 x 8192 from about 260k faces, and with an atlas it is 512 x 512.
void BM_WriteGlb(benchmark::State& state) {
  const ProjectModel model = torus_scene(static_cast<std::size_t>(state.range(0)), static_cast<Uvs>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto file = format::write_glb(model, "torus", 0.01f);
    if (!file) state.SkipWithError("export failed");
    bytes = file ? file->bytes.size() : 0;
    benchmark::DoNotOptimize(file);
  }
  set_counters(state, model, bytes);
  // The memory the export makes resident at its peak, the file included:
  // at most 1.5 times the file.
  state.counters["peak_MB"] =
      bench::peak_megabytes([&] { benchmark::DoNotOptimize(format::write_glb(model, "torus", 0.01f)); });
}
BENCHMARK(BM_WriteGlb)->Apply(textured_sizes)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

void BM_WriteUsdz(benchmark::State& state) {
  const ProjectModel model = torus_scene(static_cast<std::size_t>(state.range(0)), static_cast<Uvs>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto file = format::write_usdz(model, "torus", 0.01f);
    if (!file) state.SkipWithError("export failed");
    bytes = file ? file->bytes.size() : 0;
    benchmark::DoNotOptimize(file);
  }
  set_counters(state, model, bytes);
}
BENCHMARK(BM_WriteUsdz)->Apply(textured_sizes)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

// Tracks x (frames + 1) samples: 2 x 1,000,000 is the most one clip may have.
void BM_AppendGlbAnimations(benchmark::State& state) {
  const auto samples = static_cast<std::int32_t>(state.range(0));
  ScopedSeededIds ids(7);
  std::vector<SceneObject> objects(2);
  IdMap<std::uint64_t> nodes;
  IdSet exported;
  TransformAnimationClip clip{new_uuid(), "Long", 30, samples / 2 - 1, PlaybackMode::loop, {}};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    objects[i].id = new_uuid();
    nodes.emplace(objects[i].id, i);
    exported.insert(objects[i].id);
    ObjectTransformTrack track;
    track.id = new_uuid();
    track.target_object_id = objects[i].id;
    for (std::int32_t k = 0; k < 64; ++k) {
      const float f = static_cast<float>(k);
      track.position_keys.push_back({new_uuid(), k * (samples / 128), {f, 0, -f}, KeyInterpolation::ease_in_out});
      track.rotation_keys.push_back({new_uuid(), k * (samples / 128), {0, f, 0}, KeyInterpolation::linear});
    }
    clip.tracks.push_back(track);
  }
  const std::vector<const SceneObject*> exported_objects{&objects[0], &objects[1]};
  const std::vector<TransformAnimationClip> clips{clip};
  for (auto _ : state) {
    format::GltfBufferBuilder builder;
    const auto animations =
        format::append_glb_animations(builder, clips, exported_objects, nodes, exported, 0.01f, "All Items");
    if (!animations || animations->size() != 1) state.SkipWithError("animation refused");
    benchmark::DoNotOptimize(builder.bin.data());
  }
}
BENCHMARK(BM_AppendGlbAnimations)
    ->Arg(20'000)
    ->Arg(2'000'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

}  // namespace
}  // namespace rulka
