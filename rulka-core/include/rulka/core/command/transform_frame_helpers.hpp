#pragma once
// Position and grouping steps of the transform commands: the gizmo frame's
// in-plane direction of a face, the drag's vertex index, Reset Origin's
// grouping, the Offset tool and the ruler. (The world positions of a face's
// or edge's vertices are world_positions_of_vertex_ids in
// rulka/core/scene/world_placement.hpp.)
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka {

// Side i of a closed ring runs from point i to point (i + 1) mod k; its
// projection is the side without its component along `axis`, usable when its
// squared length is above 1e-6.
struct ProjectedSide {
  std::size_t index = 0;
  Vector3 vector{};
  friend constexpr bool operator==(const ProjectedSide&, const ProjectedSide&) = default;
};

// The first usable projected side at or after `start`; nothing when none.
std::optional<ProjectedSide> first_projected_side(std::span<const Vector3> ring, Vector3 axis, std::size_t start);

// The longest usable projected side from `next` on, starting from `best`;
// an equally long later side replaces the current one.
ProjectedSide longest_projected_side(std::span<const Vector3> ring, Vector3 axis, std::size_t next, ProjectedSide best);

// A vertex of an object, the unit the transform commands move.
using VertexRecord = VertexPositionEntry;

struct ObjectVertexKey {
  Uuid object_id;
  Uuid vertex_id;
  friend constexpr bool operator==(const ObjectVertexKey&, const ObjectVertexKey&) = default;
};
struct ObjectVertexKeyHash {
  std::size_t operator()(const ObjectVertexKey& key) const noexcept;
};

// (object, vertex) -> the record's index in the list; a repeated pair keeps
// the later index.
std::unordered_map<ObjectVertexKey, std::size_t, ObjectVertexKeyHash> dragged_vertex_index(
    std::span<const VertexRecord> records);

// Adds each record's vertex id to its object's set in `groups`.
void group_vertices_by_object(std::vector<VertexRecord> records, IdMap<IdSet>& groups);

// Each record with its position moved by `offset` in the space of its
// object's parent: T^-1(T(p) + offset), T the object's own placement (first
// object with the id). The error is the first record's object id that no
// object has. A zero scale component cannot be undone: such a record's
// object id is the error too, rather than an infinite position.
[[nodiscard]] std::expected<std::vector<VertexRecord>, Uuid> offset_local_positions(
    std::span<const VertexRecord> records, std::span<const SceneObject> objects, Vector3 offset);

// For each selected object in list order and each of its vertices in mesh
// order that is selected: its position placed by the object's own transform
// (ancestors not applied).
std::vector<Vector3> selected_vertex_parent_space_positions(std::span<const SceneObject> objects,
                                                            const SelectionState& selection);

}  // namespace rulka
