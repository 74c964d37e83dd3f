#pragma once
// Small documents for the command tests.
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

}  // namespace rulka::test
