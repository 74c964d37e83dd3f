#pragma once
// Small documents, selections and checks for the command tests.
#include <ostream>
#include <utility>
#include <vector>

#include "../support/command_checks.hpp"
#include "../support/edit_fixtures.hpp"
#include "../support/mesh_fixtures.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka::test {

// Two faces of the mesh that share a side.
std::pair<Uuid, Uuid> adjacent_face_pair(const SceneObject& object);

// The cube of edit_test_object without its last face: one square hole.
SceneObject open_box_object(const Uuid& id, std::string name);

// Two unit quads side by side whose shared side is made of separate,
// coincident vertices.
SceneObject split_sheet_object(const Uuid& id, std::string name);

// The ids of the first `count` faces (every face when larger) of the object.
IdSet first_face_ids(const SceneObject& object, std::size_t count);

// True when the outcome is success with `changed`.
::testing::AssertionResult outcome_is(const EditOutcome& outcome, bool changed);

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
