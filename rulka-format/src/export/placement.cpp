#include "rulka/format/export/placement.hpp"

#include "export/large_buffer.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka::format {
std::vector<const SceneObject*> visible_export_objects(const ProjectModel& model) {
  std::vector<const SceneObject*> visible;
  const ObjectIndex index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, index);  // visibility of all ancestors in one pass
  for (const SceneObject& object : model.objects) {
    if (placer.is_drawn(object)) visible.push_back(&object);
  }
  return visible;
}

ExportPlacement export_placement(const ObjectIndex& index, const SceneObject& object, float unit_scale) {
  auto chain = resolve_parent_chain_of(index, object);
  if (!chain) return {ParentChain{&object}, unit_scale, std::nullopt};
  return {std::move(*chain), unit_scale, std::nullopt};
}

ExportPlacement export_placement(ScenePlacer& placer, const SceneObject& object, float unit_scale) {
  auto placement = placer.place(object);
  if (!placement) return {ParentChain{&object}, unit_scale, std::nullopt};
  return {std::move(placement->chain), unit_scale, placement->matrix};
}

// The one place an export turns a local point into a world point.
Vector3 world_position(const ExportPlacement& placement, Vector3 local) {
  if (placement.matrix) return transform_point(*placement.matrix, local);
  return chain_point_to_world(placement.chain, local);
}

Vector3 to_export_space(const ExportPlacement& placement, Vector3 local) {
  return world_position(placement, local) * placement.unit_scale;
}

std::vector<Vector3> transformed_vertex_positions(std::span<const Vertex> vertices, const ExportPlacement& placement) {
  std::vector<Vector3> placed;
  placed.reserve(vertices.size());
  for (const Vertex& vertex : vertices) placed.push_back(to_export_space(placement, vertex.position));
  return placed;
}

VertexIdIndex::VertexIdIndex(std::span<const Vertex> vertices, Duplicates duplicates)
    : table_(vertices.size(), &detail::advise_large_buffer) {
  if (duplicates == Duplicates::first_wins) {
    for (std::size_t i = 0; i < vertices.size(); ++i)
      table_.assign_if_absent(vertices[i].id, static_cast<std::uint32_t>(i));
  } else {
    for (std::size_t i = 0; i < vertices.size(); ++i) table_.assign(vertices[i].id, static_cast<std::uint32_t>(i));
  }
}

std::optional<std::uint32_t> VertexIdIndex::find(const Uuid& id) const {
  const std::uint32_t index = table_.find(id);
  if (index == kNoIdIndex) return std::nullopt;
  return index;
}

bool collect_vertex_indices(std::span<const Uuid> ids, const VertexIdIndex& index, std::vector<std::uint64_t>& out) {
  out.clear();
  for (const Uuid& id : ids) {
    const auto found = index.find(id);
    if (!found) return false;
    out.push_back(*found);
  }
  return true;
}

bool collect_vertex_positions(std::span<const Uuid> ids, const VertexIdIndex& index, std::span<const Vector3> positions,
                              std::vector<Vector3>& out) {
  out.clear();
  for (const Uuid& id : ids) {
    const auto found = index.find(id);
    if (!found) return false;
    out.push_back(positions[*found]);
  }
  return true;
}

}  // namespace rulka::format
