/*
 * Places one object and reads its mesh once, into a table from vertex id to index and a list of
 * world positions with the same indices, so world[i] belongs to vertices[i].
 */
#include "mesh_source.hpp"

#include "rulka/core/scene/world_placement.hpp"

namespace rulka::render::detail {

std::optional<ObjectSource> load_object_source(const SceneObject& object, ScenePlacer& placer) {
  auto placement = placer.place(object);
  if (!placement) return std::nullopt;
  ObjectSource source;
  // Only the address is kept: the object must outlive the source and stay where it is.
  source.object = &object;
  source.placement = std::move(*placement);
  const std::vector<Vertex>& vertices = object.mesh.vertices;
  source.vertex_index.reset(vertices.size());
  source.world.reserve(vertices.size());
  const PointPlacer place(source.placement);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    // Slots are random: loaded a few ids ahead of their writes.
    if (i + kPrefetchDistance < vertices.size()) source.vertex_index.prefetch(vertices[i + kPrefetchDistance].id);
    source.vertex_index.assign(vertices[i].id, static_cast<std::uint32_t>(i));
    source.world.push_back(place(vertices[i].position));
  }
  return source;
}

}  // namespace rulka::render::detail
