#pragma once
// A second gizmo axis for a single vertex: the direction of a neighbouring
// vertex, made perpendicular to the vertex normal.
#include <optional>
#include <span>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

struct NeighbourDirectionQuery {
  std::span<const Edge> edges;            // the mesh's edges; only vertex ids are read
  Uuid anchor;                            // the vertex the gizmo sits on
  Uuid skip;                              // the id an edge's other end must differ from
  const IdMap<Vector3>* local_positions;  // vertex id -> object-space position
  std::span<const SceneObject> objects;
  Uuid object_id;    // the object owning the mesh
  Vector3 origin{};  // world space
  Vector3 axis{};    // world space, unit
};

// For each edge at the anchor, in list order: the world position P of its
// first end other than `skip`, and c = (P - origin) without its component
// along the axis; usable when |c|^2 > 1e-6.

// The first usable candidate, or nothing.
std::optional<Vector3> first_perpendicular_neighbour_direction(const NeighbourDirectionQuery& query);

// The longest usable candidate (a later one of equal length wins), starting
// from `start`, which is returned when none qualifies.
Vector3 longest_perpendicular_neighbour_direction(const NeighbourDirectionQuery& query, Vector3 start);

}  // namespace rulka
