#pragma once
// Small documents and selections for the command tests of this folder.
#include <ostream>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"
#include "support/command_checks.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

// `mode` with the given objects and element sets.

// The ids of the first `count` faces (every face when larger) of the object.
IdSet first_face_ids(const SceneObject& object, std::size_t count);

// True when the outcome is success with `changed`.
::testing::AssertionResult outcome_is(const EditOutcome& outcome, bool changed);

}  // namespace rulka::test
