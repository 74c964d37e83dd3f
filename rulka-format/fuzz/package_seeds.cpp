// Writes the whole-package fuzzer's seeds that are too large to keep in the
// repository, into the folder given as the only argument: a package whose
// object has a 100,000-character name, and one of 2,000 objects each the
// parent of the next. Long names and deep hierarchies each once cost every
// reader of a package dearly; the fuzzer starts from them so that its
// changes reach the readers' handling of both.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/scene_layer.hpp"
#include "rulka/format/package/package_io.hpp"

namespace {

using namespace rulka;

// Ids of their own for every seed, the same on every build.
Uuid seed_id(std::uint64_t n) {
  std::array<std::uint8_t, 16> bytes{};
  bytes[0] = 0x5E;
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
  return uuid_v4_from_bytes(bytes);
}

// One triangle, with its edges.
Mesh triangle(std::uint64_t& next) {
  Mesh mesh;
  mesh.id = seed_id(next++);
  for (int i = 0; i < 3; ++i) {
    mesh.vertices.push_back(Vertex{seed_id(next++), {static_cast<float>(i == 1), static_cast<float>(i == 2), 0.0f}});
  }
  for (int i = 0; i < 3; ++i) {
    mesh.edges.push_back(Edge{seed_id(next++), {mesh.vertices[i].id, mesh.vertices[(i + 1) % 3].id}, 0.0f});
  }
  mesh.faces.push_back(
      Face{seed_id(next++), {mesh.vertices[0].id, mesh.vertices[1].id, mesh.vertices[2].id}, std::nullopt, {}, {}});
  return mesh;
}

ProjectModel seed_project(std::uint64_t& next) {
  ProjectModel model;
  model.id = seed_id(next++);
  model.title = "Seed";
  model.layers = default_layers();
  return model;
}

SceneObject object_named(std::string name, std::uint64_t& next, const ProjectModel& model) {
  SceneObject object;
  object.id = seed_id(next++);
  object.name = std::move(name);
  object.layer_id = model.layers.front().id;
  object.mesh = triangle(next);
  return object;
}

bool write(const std::filesystem::path& path, const ProjectModel& model) {
  auto bytes = format::save_package(model);
  if (!bytes) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: package_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::uint64_t next = 1;

  ProjectModel long_name = seed_project(next);
  long_name.objects.push_back(object_named(std::string(100'000, 'n'), next, long_name));

  ProjectModel deep_chain = seed_project(next);
  for (int depth = 0; depth < 2'000; ++depth) {
    deep_chain.objects.push_back(object_named("Link " + std::to_string(depth), next, deep_chain));
    if (depth > 0) {
      SceneObject& parent = deep_chain.objects[static_cast<std::size_t>(depth) - 1];
      deep_chain.objects.back().parent_id = parent.id;
      parent.children_ids.push_back(deep_chain.objects.back().id);
    }
  }
  if (!write(folder / "long_name.astevarulka", long_name) || !write(folder / "deep_chain.astevarulka", deep_chain)) {
    std::fprintf(stderr, "package_seeds: could not write the seeds into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
