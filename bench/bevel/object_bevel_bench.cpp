// Object bevel of 10k-face meshes at 1 and 3 segments, and a 100k-face torus:
// a quad torus (every corner on four faces, closed by grids) and an array of separate cubes
// (every corner on three faces, closed by corner patches; odd segment counts
// splice each arc middle into its band face, found from the band records).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "bench_meshes.hpp"
#include "peak_memory.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/object_bevel.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"

namespace {

// ceil(faces / 6) unit cubes on a grid, as one mesh.
rulka::Mesh cube_array(std::int64_t faces) {
  const auto cubes = static_cast<std::size_t>((faces + 5) / 6);
  std::vector<rulka::Vertex> vertices;
  std::vector<rulka::Face> mesh_faces;
  static constexpr int kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                       {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (std::size_t k = 0; k < cubes; ++k) {
    const auto ox = static_cast<float>(k % 40) * 2.0f;
    const auto oy = static_cast<float>(k / 40) * 2.0f;
    const std::size_t base = vertices.size();
    for (int i = 0; i < 8; ++i) {
      const float x = ox + static_cast<float>((i & 1) ^ ((i >> 1) & 1));
      const float y = oy + static_cast<float>((i >> 1) & 1);
      const float z = static_cast<float>(i >> 2);
      vertices.push_back({rulka::new_uuid(), {x, y, z}});
    }
    for (const auto& quad : kQuads) {
      mesh_faces.push_back(rulka::new_face({vertices[base + static_cast<std::size_t>(quad[0])].id,
                                            vertices[base + static_cast<std::size_t>(quad[1])].id,
                                            vertices[base + static_cast<std::size_t>(quad[2])].id,
                                            vertices[base + static_cast<std::size_t>(quad[3])].id}));
    }
  }
  return rulka::rebuild_mesh_edges(std::move(vertices), std::move(mesh_faces));
}

// 3/8 of the torus's shortest side: at 320 x 320 quads and three segments
// the corner cells are large enough from about 1/3 of it, and the narrow
// faces squeeze them past about 2/5.
float torus_amount(const rulka::Mesh& torus) {
  const auto by_id = rulka::index_vertices_by_id(torus.vertices);
  float shortest = std::numeric_limits<float>::infinity();
  for (const rulka::Face& face : torus.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const rulka::Vector3 side =
          by_id.at(face.vertex_ids[(i + 1) % n]).position - by_id.at(face.vertex_ids[i]).position;
      shortest = std::min(shortest, rulka::length_of(side));
    }
  }
  return 0.375f * shortest;
}

void BM_ObjectBevelTorus(benchmark::State& state) {
  rulka::ScopedSeededIds ids(23);
  const auto side = static_cast<std::size_t>(state.range(0));
  const rulka::Mesh torus = rulka::bench::quad_torus(side, side, 0, 0);
  const auto segments = static_cast<std::uint8_t>(state.range(1));
  const float amount = torus_amount(torus);
  for (auto _ : state) {
    auto result = rulka::bevel_object(torus, amount, segments);
    if (!result) state.SkipWithError("the bevel was refused");
    benchmark::DoNotOptimize(result);
  }
  state.counters["faces"] = static_cast<double>(torus.faces.size());
  state.counters["peak_MB"] =
      rulka::bench::peak_megabytes([&] { benchmark::DoNotOptimize(rulka::bevel_object(torus, amount, segments)); });
}
BENCHMARK(BM_ObjectBevelTorus)
    ->ArgsProduct({{100, 320}, {1, 3}})
    ->ArgNames({"side", "segments"})
    ->Unit(benchmark::kMillisecond);

void BM_ObjectBevelCubes(benchmark::State& state) {
  rulka::ScopedSeededIds ids(23);
  const rulka::Mesh cubes = cube_array(state.range(0));
  const auto segments = static_cast<std::uint8_t>(state.range(1));
  for (auto _ : state) {
    auto result = rulka::bevel_object(cubes, 0.1f, segments);
    if (!result) state.SkipWithError("the bevel was refused");
    benchmark::DoNotOptimize(result);
  }
  state.counters["faces"] = static_cast<double>(cubes.faces.size());
  state.counters["peak_MB"] =
      rulka::bench::peak_megabytes([&] { benchmark::DoNotOptimize(rulka::bevel_object(cubes, 0.1f, segments)); });
}
BENCHMARK(BM_ObjectBevelCubes)
    ->ArgsProduct({{10'000}, {1, 3}})
    ->ArgNames({"faces", "segments"})
    ->Unit(benchmark::kMillisecond);

// A second bevel of the 48-segment torus at 0.5 x 5, as the first: refused,
// naming the largest amount that works (the result is 41,472 faces; the
// named amount would make 1.5M).
void BM_ObjectBevelSecondRefusal(benchmark::State& state) {
  rulka::ScopedSeededIds ids(23);
  const auto first = rulka::bevel_object(rulka::build_torus_mesh(48, 0.3f), 0.5f, 5);
  if (!first) {
    state.SkipWithError("the first bevel was refused");
    return;
  }
  for (auto _ : state) {
    rulka::BevelRefusal why;
    if (rulka::bevel_object(first->mesh, 0.5f, 5, &why) || !(why.largest_amount > 0.0f))
      state.SkipWithError("the second bevel named no amount");
    benchmark::DoNotOptimize(why);
  }
  state.counters["faces"] = static_cast<double>(first->mesh.faces.size());
}
BENCHMARK(BM_ObjectBevelSecondRefusal)->Unit(benchmark::kMillisecond);

}  // namespace
