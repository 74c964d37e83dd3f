#pragma once
// Scenes shared by the renderer benchmarks.
#include <algorithm>

#include "bench_meshes.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka::bench {

// Four quad tori side by side, `triangles` in all; each object with its UV
// workspace (as every object has one) when `uv_workspaces`.
inline ProjectModel torus_row(std::size_t triangles, bool uv_workspaces) {
  ScopedSeededIds ids(1);
  ProjectModel model = new_document();
  model.objects.clear();
  const std::size_t quads = triangles / 2 / 4;
  const std::size_t rows = std::min<std::size_t>(250, quads);
  for (int i = 0; i < 4; ++i) {
    SceneObject object = new_scene_object("Torus");
    object.mesh = quad_torus(rows, quads / rows, 3.0f * static_cast<float>(i), 0);
    if (uv_workspaces) object.uv_workspace = new_uv_workspace(object.mesh);
    model.objects.push_back(std::move(object));
  }
  return model;
}

}  // namespace rulka::bench
