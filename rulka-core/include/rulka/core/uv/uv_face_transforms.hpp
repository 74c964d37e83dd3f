#pragma once
// Direct edits of the selected faces' coordinates in one UV map: quarter
// turn, flips, reset, fit to the face's plane and paste.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka {

// The command ids that reach `transform_face_uvs` (copy is handled by the
// caller, which reads the faces' own uvs).
enum class UvFaceOp : std::uint8_t {
  rotate = 61,
  flip_u = 62,
  flip_v = 63,
  reset = 64,
  fit = 65,
  copy = 66,
  paste = 67,
};

// Rewrites the entries of the faces in `face_ids` by `op`; other ops, faces
// without a finite coordinate, and a selection without any change nothing.
// Rotation turns every face about the centre of the whole selection.
void transform_face_uvs(UvMap& map, const Mesh& mesh, const std::set<Uuid>& face_ids, std::uint8_t op,
                        const std::optional<std::vector<Vector2>>& clipboard);

}  // namespace rulka
