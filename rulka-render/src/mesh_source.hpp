#pragma once
// The one place the snapshot reads meshes: each object's own mesh and its
// evaluated mesh resolved once to vertex indices, so the record builders
// walk flat arrays instead of looking ids up per corner.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_index_table.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/core/scene/scene_placement.hpp"

namespace rulka::render::detail {

inline constexpr std::uint32_t kNoIndex = kNoIdIndex;
// How many lookups ahead the table's slots are fetched.
inline constexpr std::size_t kPrefetchDistance = 16;

// Uuid -> index. A later insert of an id replaces the earlier index (the
// later vertex of a repeated id wins, as in index_vertex_positions).
using IdIndexTable = ::rulka::IdIndexTable<IdTableLayout::packed>;

// A mesh with its faces' corners resolved to vertex indices.
struct ResolvedMesh {
  const Mesh* mesh = nullptr;
  IdIndexTable vertex_index;
  std::vector<std::uint32_t> face_starts;      // faces + 1 offsets into corner_vertices
  std::vector<std::uint32_t> corner_vertices;  // vertex index per face corner, kNoIndex when unknown
};
ResolvedMesh resolve_mesh(const Mesh& mesh);

// The meshes one object's records come from, with world positions of their
// vertices placed through the object's parent chain.
struct ObjectMeshes {
  const SceneObject* object = nullptr;
  ObjectPlacement placement;
  ResolvedMesh own;
  std::vector<Vector3> own_world;  // per vertex of the own mesh
  // The evaluated mesh when it differs from the own mesh (hidden faces or a
  // subdivision level), with its world positions.
  std::unique_ptr<Mesh> evaluated_storage;  // heap: `evaluated` points into it
  std::optional<ResolvedMesh> evaluated;
  std::vector<Vector3> evaluated_world;
};

// Nothing when the object cannot be placed (an ancestor is missing).
// `with_evaluated` also evaluates the mesh when the object needs it.
std::optional<ObjectMeshes> load_object_meshes(const SceneObject& object, ScenePlacer& placer, bool with_own,
                                               bool with_evaluated);

}  // namespace rulka::render::detail
