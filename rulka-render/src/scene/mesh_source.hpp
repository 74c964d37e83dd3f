#pragma once
// The one place the snapshot reads an object's own mesh: placed once, its
// vertices' world positions computed once, its vertex ids indexed once, for
// the vertex and edge records and the cage alike.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/id_index_table.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/scene/scene_placement.hpp"

namespace rulka::render::detail {

inline constexpr std::uint32_t kNoIndex = kNoIdIndex;
// How many lookups ahead the table's slots are fetched.
inline constexpr std::size_t kPrefetchDistance = 16;

// Uuid -> index. A later insert of an id replaces the earlier index (the
// later vertex of a repeated id wins, as in index_vertex_positions).
using IdIndexTable = ::rulka::IdIndexTable<IdTableLayout::packed>;

struct ObjectSource {
  const SceneObject* object = nullptr;
  ObjectPlacement placement;
  IdIndexTable vertex_index;   // the own mesh's vertex ids
  std::vector<Vector3> world;  // per vertex of the own mesh
};

// Nothing when the object cannot be placed (an ancestor is missing).
std::optional<ObjectSource> load_object_source(const SceneObject& object, ScenePlacer& placer);

}  // namespace rulka::render::detail
