/*
 * Builds a face selection in mesh order and turns a command's outcome into a gtest result that
 * carries the failure text.
 */
#include "fixtures.hpp"

namespace rulka::test {

IdSet first_face_ids(const SceneObject& object, std::size_t count) {
  IdSet ids;
  for (std::size_t i = 0; i < count && i < object.mesh.faces.size(); ++i) ids.insert(object.mesh.faces[i].id);
  return ids;
}

::testing::AssertionResult outcome_is(const EditOutcome& outcome, bool changed) {
  // Tested first: the value may be read only on success.
  if (!outcome) {
    return ::testing::AssertionFailure() << "failed: " << command_failure_text(outcome.error());
  }
  if (outcome->changed != changed) return ::testing::AssertionFailure() << "changed is " << outcome->changed;
  return ::testing::AssertionSuccess();
}

}  // namespace rulka::test
