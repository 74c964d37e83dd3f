#include "rulka/core/scene/world_placement.hpp"

#include <cmath>

#include "rulka/base/id_index_table.hpp"
#include "rulka/core/geometry/euler_decomposition.hpp"

namespace rulka {
namespace {}  // namespace

Vector3 chain_point_to_world(const ParentChain& chain, Vector3 local_point) {
  Vector3 p = local_point;
  for (const SceneObject* object : chain) p = local_to_parent_point(object->transform, object->pivot, p);
  return p;
}

Vector3 chain_direction_to_world(const ParentChain& chain, Vector3 local_direction) {
  Vector3 d = local_direction;
  for (const SceneObject* object : chain) d = local_to_parent_direction(object->transform, d);
  return d;
}

std::optional<Vector3> chain_world_to_local(const ParentChain& chain, Vector3 world_point) {
  Vector3 p = world_point;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    p = parent_to_local_point((*it)->transform, (*it)->pivot, p);
  }
  if (!is_finite(p)) return std::nullopt;
  return p;
}

Affine3 chain_world_matrix(const ParentChain& chain) {
  Affine3 m;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    m = m * local_transform_matrix((*it)->transform, (*it)->pivot);
  }
  return m;
}

std::optional<Vector3> world_position_of_object_point(std::span<const SceneObject> objects, const Uuid& object_id,
                                                      Vector3 local_point) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  return chain_point_to_world(*chain, local_point);
}

std::optional<Vector3> object_local_position_of_world_point(std::span<const SceneObject> objects, const Uuid& object_id,
                                                            Vector3 world_point) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  return chain_world_to_local(*chain, world_point);
}

std::optional<Affine3> object_world_matrix(std::span<const SceneObject> objects, const Uuid& object_id) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  return chain_world_matrix(*chain);
}

std::optional<Transform> world_transform_to_parent_local(std::span<const SceneObject> objects,
                                                         const SceneObject& object, const Affine3& world,
                                                         const std::optional<EulerRotation>& reference) {
  Affine3 local = world;
  if (object.parent_id) {
    const auto parent = object_world_matrix(objects, *object.parent_id);
    if (!parent) return std::nullopt;
    const auto relative = relative_to_parent(*parent, world);
    if (!relative) return std::nullopt;
    local = *relative;
  }
  return decompose_local_matrix(local, object.pivot, reference);
}

std::optional<Vector3> object_pivot_world_position(std::span<const SceneObject> objects, const Uuid& object_id) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  return chain_point_to_world(*chain, chain->front()->pivot);
}

std::optional<Vector3> pivot_offset_in_world(std::span<const SceneObject> objects, const Uuid& object_id, Vector3 pivot,
                                             Vector3 reference_point, Vector3 offset) {
  const auto world = world_position_of_object_point(objects, object_id, pivot + offset);
  if (!world) return std::nullopt;
  return *world - reference_point;
}

std::optional<Vector3> transform_object_point_to_world(Vector3 point, const SceneObject& object,
                                                       const ObjectIndex& index) {
  const auto chain = resolve_parent_chain_of(index, object);
  if (!chain) return std::nullopt;
  return chain_point_to_world(*chain, point);
}

std::optional<Vector3> transform_object_vector_to_world(Vector3 direction, const SceneObject& object,
                                                        const ObjectIndex& index) {
  const auto chain = resolve_parent_chain_of(index, object);
  if (!chain) return std::nullopt;
  return chain_direction_to_world(*chain, direction);
}

std::optional<IdMap<Vector3>> index_world_vertex_positions(std::span<const Vertex> vertices, const SceneObject& object,
                                                           const ObjectIndex& index) {
  const auto chain = resolve_parent_chain_of(index, object);
  if (!chain) return std::nullopt;
  IdMap<Vector3> positions;
  positions.reserve(vertices.size());
  for (const Vertex& vertex : vertices) {
    positions.insert_or_assign(vertex.id, chain_point_to_world(*chain, vertex.position));
  }
  return positions;
}

std::optional<std::vector<Vector3>> world_positions_of_vertex_ids(std::span<const Uuid> ids,
                                                                  const IdMap<Vector3>& table,
                                                                  std::span<const SceneObject> objects,
                                                                  const Uuid& object_id) {
  std::vector<Vector3> world;
  world.reserve(ids.size());
  for (const Uuid& id : ids) {
    const auto local = table.find(id);
    if (local == table.end()) return std::nullopt;
    const auto placed = world_position_of_object_point(objects, object_id, local->second);
    if (!placed) return std::nullopt;
    world.push_back(*placed);
  }
  return world;
}

}  // namespace rulka

namespace rulka {
namespace {

// Parent indices: no parent, and a parent id that names no object.
constexpr std::uint32_t kNoPlacement = ~std::uint32_t{0};
constexpr std::uint32_t kMissing = kNoPlacement - 1;
// Cycles up to this length are multiplied out per member exactly as the
// chain walk does; longer ones share prefix and suffix products.
constexpr std::size_t kExactCycle = 32;

// Members c[0..k) with parent(c[i]) = c[i + 1] and parent(c[k - 1]) = c[0]:
// the chain of c[i] runs c[i], ..., c[k - 1], c[0], ..., c[i - 1], so its
// matrix is L(c[i-1]) ... L(c[0]) L(c[k-1]) ... L(c[i]).
// `local[i]` is the local matrix of c[i].
void place_cycle(std::span<const std::size_t> cycle, std::span<const Affine3> local,
                 std::vector<std::optional<Affine3>>& world) {
  const std::size_t k = cycle.size();
  if (k <= kExactCycle) {
    for (std::size_t i = 0; i < k; ++i) {
      Affine3 m;
      for (std::size_t step = 1; step <= k; ++step) m = m * local[(i + k - step) % k];
      world[cycle[i]] = m;
    }
    return;
  }
  // before[i] = L(c[i-1]) ... L(c[0]); after[i] = L(c[k-1]) ... L(c[i]).
  std::vector<Affine3> after(k);
  after[k - 1] = Affine3{} * local[k - 1];
  for (std::size_t i = k - 1; i-- > 0;) after[i] = after[i + 1] * local[i];
  Affine3 before;
  for (std::size_t i = 0; i < k; ++i) {
    world[cycle[i]] = before * after[i];
    before = local[i] * before;
  }
}

}  // namespace

std::vector<std::optional<Affine3>> world_matrices_of_objects(std::span<const SceneObject> objects) {
  const std::size_t n = objects.size();
  std::vector<std::optional<Affine3>> world(n);
  if (n == 0) return world;
  // Fresh memory is paid for per page on first touch, so the scratch arrays
  // are kept narrow and local matrices are made only as objects are placed.
  std::vector<std::uint32_t> parent(n, kNoPlacement);
  std::vector<bool> is_first(n);
  bool repeated_ids = false;
  if (n < kMissing) {
    // Id -> index of the first object with it; key and index side by side,
    // one cache miss per look-up at a hundred thousand objects.
    IdIndexTable<IdTableLayout::packed> first(n);
    for (std::size_t i = 0; i < n; ++i) {
      is_first[i] = first.assign_if_absent(objects[i].id, static_cast<std::uint32_t>(i)) == kNoIdIndex;
      repeated_ids = repeated_ids || !is_first[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!objects[i].parent_id) continue;
      const std::uint32_t found = first.find(*objects[i].parent_id);
      parent[i] = found == kNoIdIndex ? kMissing : found;
    }
  } else {
    repeated_ids = true;  // beyond 32-bit indices: every object by its own walk below
  }
  const auto local = [&](std::size_t i) { return local_transform_matrix(objects[i].transform, objects[i].pivot); };

  enum : std::uint8_t { kUnplaced, kOnPath, kPlaced };
  std::vector<std::uint8_t> state(n, kUnplaced);
  std::vector<std::size_t> path;  // path[j + 1] is the parent of path[j]
  std::vector<std::uint32_t> position(n, 0);
  for (std::size_t start = 0; start < n; ++start) {
    if (state[start] != kUnplaced || !is_first[start]) continue;
    // Walk up to a placed ancestor, the root, a missing parent or a cycle.
    path.clear();
    std::size_t at = start;
    std::size_t unresolved = 0;  // path[0, unresolved) take their parent's matrix
    while (true) {
      state[at] = kOnPath;
      position[at] = static_cast<std::uint32_t>(path.size());
      path.push_back(at);
      const std::uint32_t up = parent[at];
      if (up == kNoPlacement) {
        world[at] = Affine3{} * local(at);
        unresolved = path.size() - 1;
        break;
      }
      if (up == kMissing) {
        unresolved = path.size() - 1;
        break;
      }
      if (state[up] == kPlaced) {
        unresolved = path.size();
        break;
      }
      if (state[up] == kOnPath) {
        const std::span<const std::size_t> cycle = std::span(path).subspan(position[up]);
        std::vector<Affine3> cycle_local;
        cycle_local.reserve(cycle.size());
        for (const std::size_t member : cycle) cycle_local.push_back(local(member));
        place_cycle(cycle, cycle_local, world);
        unresolved = position[up];
        break;
      }
      at = up;
    }
    for (std::size_t j = unresolved; j < path.size(); ++j) state[path[j]] = kPlaced;
    for (std::size_t j = unresolved; j-- > 0;) {
      const std::size_t i = path[j];
      const std::optional<Affine3>& above = world[parent[i]];
      if (above) world[i] = *above * local(i);
      state[i] = kPlaced;
    }
  }
  if (!repeated_ids) return world;
  // Later objects sharing an id: their chain stops before the first such
  // object, which their parent's matrix may include.
  const ObjectIndex index = index_objects_by_id(objects);
  for (std::size_t i = 0; i < n; ++i) {
    if (state[i] == kPlaced) continue;
    if (const auto chain = resolve_parent_chain_of(index, objects[i])) world[i] = chain_world_matrix(*chain);
  }
  return world;
}

}  // namespace rulka
