#pragma once
// Shared by the command tests: readable outcomes and the ids of an object.
#include <ostream>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {
// Readable outcomes in test failures.
void PrintTo(const EditOutcome& outcome, std::ostream* out);
}  // namespace rulka

namespace rulka::test {

// Every vertex, edge or face id of the object's mesh.
IdSet vertex_ids_of(const SceneObject& object);
IdSet edge_ids_of(const SceneObject& object);
IdSet face_ids_of(const SceneObject& object);

}  // namespace rulka::test
