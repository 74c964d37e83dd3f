/*
 * Builds documents, metadata, layers and meshes with usable starting values, and finds the paint
 * cell under a texture coordinate. New editors derive their selection and active material from the
 * model they take over. Times are stored as seconds counted from 2001.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/clock.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/scene_layer.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

Mesh new_empty_mesh() {
  Mesh mesh;
  mesh.id = new_uuid();
  return mesh;
}

std::vector<SceneLayer> default_layers() { return {SceneLayer{kDefaultLayerId, "Default", true}}; }

std::vector<SceneLayer> layers_or_default(std::vector<SceneLayer> layers) {
  if (layers.empty()) return default_layers();
  return layers;
}

JsonValue reference_time_now() {
  const double seconds = seconds_since_2001();
  // A clock value that is not finite is stored as null. Earlier times are held at the start of
  // 1970, which is negative on this scale.
  if (!std::isfinite(seconds)) return JsonValue(nullptr);
  return JsonValue(std::max(seconds, -kUnixSecondsAt2001));
}

ProjectMetadata new_project_metadata() {
  ProjectMetadata metadata;
  metadata.created_at = reference_time_now();
  // Copying the first reading keeps both times equal, which two clock reads would not ensure.
  metadata.modified_at = metadata.created_at;
  return metadata;
}

Document create_editor(ProjectModel model) {
  Document document;
  document.model = std::move(model);
  document.selection = default_selection_for(document.model);
  // The first material becomes active; a model without materials leaves the field as constructed.
  if (!document.model.materials.empty()) document.active_material_id = document.model.materials.front().id;
  return document;
}

namespace {

// trunc(clamp(x, 0, 0.9999) * count), limited to count - 1. The product is a
// float; its conversion saturates (negative or NaN gives 0).
std::uint64_t grid_index(float x, std::uint64_t count) {
  const float clamped = std::min(0.9999f, std::max(0.0f, x));
  const float product = clamped * static_cast<float>(count);
  std::uint64_t index = 0;
  // Converting a float of 2^64 or more to this type is undefined, so it is caught first.
  if (product >= 18446744073709551616.0f) {
    index = std::numeric_limits<std::uint64_t>::max();
  } else if (product > 0.0f) {
    index = static_cast<std::uint64_t>(product);
  }
  // The caller must rule out a count of 0, or count - 1 would wrap round. With count 4, x = 0.5
  // gives 2 and x = 1 gives 3.
  return std::min(index, count - 1);
}

}  // namespace

std::optional<Uuid> paint_grid_cell_at(const StoredGrid& grid, float u, float v) {
  if (grid.columns == 0 || grid.rows == 0 || !std::isfinite(u) || !std::isfinite(v)) return std::nullopt;
  const std::uint64_t row = grid_index(v, grid.rows);
  const std::uint64_t column = grid_index(u, grid.columns);
  std::uint64_t index = 0;
  // Cells are stored row by row: row 1, column 2 in a grid of 4 columns is cell 6.
  if (__builtin_mul_overflow(row, grid.columns, &index) || __builtin_add_overflow(index, column, &index)) {
    return std::nullopt;
  }
  // The stored cells may be fewer than rows times columns, so the index is checked against the
  // real size.
  if (index >= grid.cells.size()) return std::nullopt;
  return grid.cells[index];
}

}  // namespace rulka
