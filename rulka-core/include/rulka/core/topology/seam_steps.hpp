#pragma once
// Per-face and per-edge steps of the smart UV seams and the cut-face overlay.
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

// The face's id with compute_newell_normal of the corners that have
// positions (the others left out); nothing without a normal.
std::optional<std::pair<Uuid, Vector3>> face_normal_entry(const Face& face, const IdMap<Vector3>& positions);

// `key` when the edge is a seam candidate: not exactly two faces, a face
// without normal in the table, or normals at least `threshold` radians
// apart; nothing otherwise.
std::optional<EdgeKey> sharp_or_open_edge_key(const EdgeKey& key, std::span<const Uuid> face_ids,
                                              const std::map<Uuid, Vector3>& face_normals, float threshold);

// The face's corner polygon handed to `cut_polygon` (the boolean preview's
// cutter against its other mesh), or nothing when a corner has no position.
// `cut_polygon` takes std::span<const Vector3> and returns an optional.
template <class CutPolygon>
auto face_cut_entry(const Face& face, const IdMap<Vector3>& positions, CutPolygon&& cut_polygon)
    -> decltype(cut_polygon(std::span<const Vector3>{})) {
  const auto corners = resolve_face_positions(face, positions);
  if (!corners) return {};
  return cut_polygon(std::span<const Vector3>(*corners));
}

}  // namespace rulka
