#pragma once
// Small documents for the selection, gizmo, transform and visibility tests.
#include <vector>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"
#include "support/command_checks.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

// An object holding `mesh` (cube UV workspace not needed here).
SceneObject object_with_mesh(const Uuid& id, Mesh mesh);

IdSet all_vertex_ids(const Mesh& mesh);
IdSet all_edge_ids(const Mesh& mesh);
IdSet all_faces_of(const Mesh& mesh);

// The id of the mesh's vertex at `position` (fails the test when none).
Uuid vertex_at(const Mesh& mesh, Vector3 position);

// The face whose corners all have the coordinate `value` on `axis`.
Uuid face_on_plane(const Mesh& mesh, int axis, float value);

inline bool changed(const EditOutcome& outcome) { return outcome.has_value() && outcome->changed; }
inline bool unchanged(const EditOutcome& outcome) { return outcome.has_value() && !outcome->changed; }

}  // namespace rulka::test
