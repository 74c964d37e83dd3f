#pragma once
// The largest inset amount a face selection allows, per face or per
// connected region. Limits are compared in the IEEE total order of floats.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The smallest face limit, starting from `start`; faces with a missing
// position or without a limit are passed over, and ties keep the running
// value.
float min_face_inset_limit(std::span<const Face* const> faces, const IdMap<Vector3>& positions, float start);

// The smallest region limit, starting from `start`; regions that cannot be
// inset are passed over.
float min_region_inset_limit(std::span<const IdSet> regions, std::span<const Face* const> selected_faces,
                             const IdMap<Vector3>& positions, float start);

// The largest inset the selected faces of the mesh allow: per connected
// region when `region` is set and the set holds more than one id, else per
// face. Nothing when no selected face or region gives a limit.
std::optional<float> max_inset_for_faces(const Mesh& mesh, const IdSet& face_ids, bool region);

}  // namespace rulka
