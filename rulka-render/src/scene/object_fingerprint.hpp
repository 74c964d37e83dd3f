#pragma once
// Fingerprints of what the snapshot builds an object's flat and placed forms
// from, so that a synchronisation after an edit builds anew only the objects
// the edit changed: equal fingerprints are taken as equal inputs. Keyed per
// process (as the id tables are), so no file can choose a collision.
#include <cstdint>

#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/evaluation/flat_mesh.hpp"

namespace rulka::render::detail {

// The mesh's vertices (ids and positions) and faces (ids, corners,
// materials, coordinates), the hidden faces and, for the preview form, the
// preview level and the edges (ids, ends, creases); for the cage form also
// the active UV map, whose coordinates its placed form draws. A large mesh
// is read in pieces on helper threads.
std::uint64_t flat_input_fingerprint(const SceneObject& object, FlatMeshForm form);

}  // namespace rulka::render::detail
