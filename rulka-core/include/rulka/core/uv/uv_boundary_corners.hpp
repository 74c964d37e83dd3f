#pragma once
// The boundary edges of one UV map, per face corner, for callers that walk
// every face each frame (the UV canvas). Same edges as
// `collect_uv_boundary_edges` (marked seams plus coordinate discontinuities),
// but found on vertex indices with flat hash tables instead of id-keyed
// ordered maps, and each face's map entry is looked up once.
#include <cstdint>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

struct UvFaceCornerBoundaries {
  // Per face: its entry in the map when complete (one coordinate per corner),
  // else null. Points into the map: valid while the map is unchanged.
  std::vector<const std::vector<Vector2>*> map_entries;
  // faces + 1 offsets into `boundary`; every face has one slot per corner.
  std::vector<std::uint32_t> face_start;
  // Slot of corner i: 1 when the edge from corner i to corner i + 1 (cyclic)
  // is a boundary edge of the map.
  std::vector<char> boundary;

  bool is_boundary(std::size_t face, std::size_t corner) const { return boundary[face_start[face] + corner] != 0; }
};

UvFaceCornerBoundaries uv_face_corner_boundaries(const Mesh& mesh, const UvMap& map);

}  // namespace rulka
