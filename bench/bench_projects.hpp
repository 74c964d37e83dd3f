/*
 * Builds a project of many grid meshes whose object and mesh ids come from one running counter
 * instead of a random source. The counter passes by reference from the project into each mesh, so
 * no two elements share a number and a rebuild with the same arguments repeats those ids.
 */
#pragma once
// Projects shared by the benchmarks: the "50-grid project" that the save,
// load and hash benchmarks (and the Blender comparison) rebuild.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka::bench {

constexpr std::size_t kObjects = 50;

inline Uuid package_bench_id(std::uint64_t n) {
  std::array<std::uint8_t, 16> bytes{};
  // Big-endian counter in the last eight bytes: n = 258 sets byte 14 to 1 and byte 15 to 2.
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
  bytes[0] = 0xB7;
  return uuid_v4_from_bytes(bytes);
}

// A side x side grid of quads with corner UVs and a crease on every seventh
// column; ids drawn from `next`.
inline Mesh grid_mesh(std::size_t faces, std::uint64_t& next) {
  // Rounds up to a full square, so 200 faces give side 15 and 225 quads.
  const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(faces))));
  Mesh mesh;
  mesh.id = package_bench_id(next++);
  std::vector<Uuid> vertex_ids;
  for (std::uint32_t y = 0; y <= side; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x) {
      vertex_ids.push_back(package_bench_id(next++));
      mesh.vertices.push_back(Vertex{vertex_ids.back(), {x * 0.1f, y * 0.1f, std::sin(x * 0.37f) * 0.25f}});
    }
  }
  auto vertex = [&](std::uint32_t x, std::uint32_t y) { return vertex_ids[y * (side + 1) + x]; };
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      Face face;
      // The order of draws fixes the ids: mesh, vertices, then each face followed by its two
      // edges. Reordering them changes the ids in the project.
      face.id = package_bench_id(next++);
      face.vertex_ids = {vertex(x, y), vertex(x + 1, y), vertex(x + 1, y + 1), vertex(x, y + 1)};
      face.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      mesh.faces.push_back(std::move(face));
      mesh.edges.push_back(Edge{package_bench_id(next++), {vertex(x, y), vertex(x + 1, y)}, x % 7 == 0 ? 0.5f : 0.0f});
      mesh.edges.push_back(Edge{package_bench_id(next++), {vertex(x, y), vertex(x, y + 1)}, 0.0f});
    }
  }
  return mesh;
}

inline ProjectModel grid_project(std::size_t total_faces, std::size_t objects = kObjects) {
  ProjectModel model = new_document();
  model.objects.clear();
  std::uint64_t next = 1;
  for (std::size_t i = 0; i < objects; ++i) {
    SceneObject object;
    object.id = package_bench_id(next++);
    object.name = "Grid " + std::to_string(i);
    // Integer division, then rounding up per grid: 10,000 faces over 50 objects ask for 200 each
    // and yield 11,250 in total.
    object.mesh = grid_mesh(total_faces / objects, next);
    object.uv_workspace = new_uv_workspace(object.mesh);
    object.transform.position = {float(i), 0, 0};
    model.objects.push_back(std::move(object));
  }
  return model;
}

}  // namespace rulka::bench
