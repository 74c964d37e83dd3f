#pragma once
// What a face split made, for callers that mend the faces around it.
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::modeling_detail {

// A new vertex at fraction t of the side from `side_start` to `side_end`.
struct SideVertex {
  Uuid vertex;
  Uuid side_start;
  Uuid side_end;
  float t = 0;
};

struct FaceSplit {
  IdSet face_ids;  // the two new faces
  std::vector<SideVertex> side_vertices;
};

// split_face_along_segment with what it made; nothing (mesh untouched) when
// it cuts nothing.
std::optional<FaceSplit> split_face_reporting(Mesh& mesh, const Uuid& face_id, Vector3 a, Vector3 b);

}  // namespace rulka::modeling_detail
