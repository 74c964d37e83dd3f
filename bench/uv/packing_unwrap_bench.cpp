// Island packing at 100, 1k and 5k islands, unwrapping at 1k to 100k faces,
// and Unwrap, Smart UV and Box on tori of 10k and 100k faces: each should
// grow about as n log n.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/uv_packing.hpp"
#include "rulka/core/uv/uv_projection.hpp"
#include "rulka/core/uv/uv_unfolding.hpp"

namespace {

// `count` separate quads of varied size, each its own island.
rulka::Mesh separate_quads(std::int64_t count) {
  rulka::ScopedSeededIds ids(5);
  rulka::Mesh mesh;
  mesh.id = rulka::new_uuid();
  for (std::int64_t i = 0; i < count; ++i) {
    const float x = static_cast<float>(3 * i);
    const float w = 0.5f + static_cast<float>(i % 7) * 0.25f, h = 0.5f + static_cast<float>(i % 5) * 0.3f;
    std::vector<rulka::Uuid> corners;
    for (const rulka::Vector3 p : {rulka::Vector3{x, 0, 0}, {x + w, 0, 0}, {x + w, h, 0}, {x, h, 0}}) {
      mesh.vertices.push_back({rulka::new_uuid(), p});
      corners.push_back(mesh.vertices.back().id);
    }
    mesh.faces.push_back(rulka::new_face_without_uvs(std::move(corners)));
  }
  rulka::sync_mesh_edges(mesh);
  return mesh;
}

// A closed tube of about `faces` quads, as many around as up, with a wavy
// radius so the faces are not all alike.
rulka::Mesh tube(std::int64_t faces) {
  rulka::ScopedSeededIds ids(9);
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(faces)));
  rulka::Mesh mesh;
  mesh.id = rulka::new_uuid();
  for (std::size_t r = 0; r <= side; ++r) {
    for (std::size_t s = 0; s < side; ++s) {
      const float a = 6.2831853f * static_cast<float>(s) / static_cast<float>(side);
      const float radius = 1.0f + 0.2f * std::sin(static_cast<float>(r) * 0.3f);
      mesh.vertices.push_back(
          {rulka::new_uuid(), {radius * std::cos(a), static_cast<float>(r) * 0.1f, -radius * std::sin(a)}});
    }
  }
  const auto at = [&](std::size_t s, std::size_t r) { return mesh.vertices[r * side + s % side].id; };
  for (std::size_t r = 0; r < side; ++r) {
    for (std::size_t s = 0; s < side; ++s) {
      mesh.faces.push_back(rulka::new_face({at(s, r), at(s + 1, r), at(s + 1, r + 1), at(s, r + 1)}));
    }
  }
  rulka::sync_mesh_edges(mesh);
  return mesh;
}

const rulka::UvPackOptions kOptions{1024, 2, true, true, false};

// Runs `lay_out` on a fresh copy of the mesh's synchronised map each time.
template <class LayOut>
void time_on_fresh_maps(benchmark::State& state, const rulka::Mesh& mesh, LayOut lay_out) {
  rulka::UvMap start;
  rulka::sync_uv_map(start, mesh);
  for (auto _ : state) {
    rulka::UvMap map = start;
    lay_out(map);
  }
}

void BM_PackIslands(benchmark::State& state) {
  const rulka::Mesh mesh = separate_quads(state.range(0));
  time_on_fresh_maps(state, mesh, [&](rulka::UvMap& map) {
    benchmark::DoNotOptimize(rulka::pack_uv_islands(map, mesh, nullptr, kOptions));
  });
  state.counters["islands"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(BM_PackIslands)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_UnwrapTube(benchmark::State& state) {
  const rulka::Mesh mesh = tube(state.range(0));
  time_on_fresh_maps(state, mesh, [&](rulka::UvMap& map) {
    benchmark::DoNotOptimize(rulka::unwrap_uv_map(map, mesh, nullptr, false, kOptions, false));
  });
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(BM_UnwrapTube)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Unwrap with packing, Smart UV and Box on a closed torus, the layouts the
// UV panel makes most.
rulka::Mesh torus(std::int64_t faces) {
  rulka::ScopedSeededIds ids(11);
  const auto sides = static_cast<std::size_t>(std::sqrt(static_cast<double>(faces) / 2));
  const std::size_t rings = 2 * sides;
  rulka::Mesh mesh;
  mesh.id = rulka::new_uuid();
  for (std::size_t r = 0; r < rings; ++r) {
    for (std::size_t s = 0; s < sides; ++s) {
      const float a = 6.2831853f * static_cast<float>(r) / static_cast<float>(rings);
      const float b = 6.2831853f * static_cast<float>(s) / static_cast<float>(sides);
      const float radius = 2.0f + 0.6f * std::cos(b);
      mesh.vertices.push_back({rulka::new_uuid(), {radius * std::cos(a), radius * std::sin(a), 0.6f * std::sin(b)}});
    }
  }
  const auto at = [&](std::size_t r, std::size_t s) { return mesh.vertices[(r % rings) * sides + s % sides].id; };
  for (std::size_t r = 0; r < rings; ++r) {
    for (std::size_t s = 0; s < sides; ++s) {
      mesh.faces.push_back(rulka::new_face({at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1)}));
    }
  }
  rulka::sync_mesh_edges(mesh);
  return mesh;
}

void BM_LayoutTorus(benchmark::State& state) {
  const rulka::Mesh mesh = torus(state.range(1));
  time_on_fresh_maps(state, mesh, [&](rulka::UvMap& map) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(rulka::unwrap_uv_map(map, mesh, nullptr, false, kOptions, true));
    } else {
      const rulka::UvProjection projection{static_cast<std::uint8_t>(state.range(0) == 1 ? 4 : 1), 0, 66};
      benchmark::DoNotOptimize(rulka::project_uv_map(map, mesh, nullptr, projection, kOptions));
    }
  });
  state.SetLabel(state.range(0) == 0 ? "unwrap" : state.range(0) == 1 ? "smart" : "box");
  state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(BM_LayoutTorus)->ArgsProduct({{0, 1, 2}, {10000, 100000}})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
