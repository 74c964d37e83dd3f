#pragma once
// Shared by the command tests: readable outcomes and the ids of an object.
#include <ostream>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka {
// Readable outcomes in test failures.
void PrintTo(const EditOutcome& outcome, std::ostream* out);
}  // namespace rulka

namespace rulka::test {

// Every vertex, edge or face id of the object's mesh.
IdSet vertex_ids_of(const SceneObject& object);
IdSet edge_ids_of(const SceneObject& object);
IdSet face_ids_of(const SceneObject& object);

// `mode` with the given objects and element sets.
SelectionState selection_of(SelectionMode mode, IdSet objects, IdSet vertices = {}, IdSet edges = {}, IdSet faces = {});

}  // namespace rulka::test
