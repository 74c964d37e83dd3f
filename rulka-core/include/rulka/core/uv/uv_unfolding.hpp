#pragma once
// Unwrapping: each island (split at marked seams) is cut into charts that
// open flat as discs and each chart is flattened as a whole by a conformal
// least-squares solve; a chart that would fold over itself, turn a face over
// or stretch too much is split further. Charts are then normalised, the
// edges where they were cut become seams, and on request they are packed.
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"
#include "rulka/core/uv/uv_packing.hpp"
#include "rulka/core/uv/uv_topology.hpp"

namespace rulka {

using UvVertexPositions = IdMap<Vector3>;
using UvFacesById = IdMap<const Face*>;

// What an unwrap or projection worked on, and how its packing went (none
// when it did not pack).
struct UvLayoutResult {
  std::set<Uuid> face_ids;
  std::optional<UvPackStatus> pack;
};

// Unwraps the faces in `face_ids` (all faces when absent). With
// `cut_selection_border` the border of the face set is marked as seams.
UvLayoutResult unwrap_uv_map(UvMap& map, const Mesh& mesh, const std::set<Uuid>* face_ids, bool cut_selection_border,
                             const UvPackOptions& pack_options, bool pack_after);

// The island's face of largest fan area (an earlier id keeps ties within 1e-6).
Uuid pick_unfold_start_face(const std::set<Uuid>& island_faces, const UvFacesById& faces,
                            const UvVertexPositions& positions);

// Corner 0 at the origin, the first distinct corner on +u, counter-clockwise
// seen from the normal's side; none for a face without corners, a missing
// vertex, no normal or no distinct corner.
std::optional<std::vector<Vector2>> layout_face_in_plane(std::span<const Uuid> vertex_ids,
                                                         const UvVertexPositions& positions);

// Moves and scales the listed faces together so their finite box starts at
// (0, 0) with its longer side 1.
void normalize_island_uvs(UvFaceCoordinates& coordinates, const std::set<Uuid>& face_ids);

}  // namespace rulka
