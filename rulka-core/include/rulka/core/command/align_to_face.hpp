#pragma once
// Align to Face: the selected faces move rigidly so the active face lies on
// a destination face, normals opposed and centroids together.
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Face mode with an active face of a selected object. The selected faces of
// every selected object move by the shortest turn from the active face's
// outward normal to the destination's reversed normal (a half turn about the
// active face's in-plane axis when they point the same way), then onto the
// destination's centroid. Refused (success, unchanged) when the destination
// is missing or shares a vertex with the moving region, or a face frame or a
// placement cannot be made. One undo step; the selection stays.
[[nodiscard]] EditOutcome align_to_face(Document& document, const Uuid& destination_object_id,
                                        const Uuid& destination_face_id);

}  // namespace rulka
