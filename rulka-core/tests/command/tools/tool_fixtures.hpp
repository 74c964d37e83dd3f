#pragma once
// Small documents and checks for the tool command tests.
#include <ostream>
#include <vector>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"
#include "support/command_checks.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

// A document of unit cubes with ids 1..count named "Cube 1" ...
Document cubes_document(std::size_t count, float size = 1.0f);

// Everything a refused command must leave alone.
struct DocumentState {
  ProjectModel model;
  SelectionState selection;
  HistoryStack undo_stack;
  HistoryStack redo_stack;
  std::uint64_t revision = 0;
  CoalescingKey key;
  CommandId tool = CommandId::move;
  friend bool operator==(const DocumentState&, const DocumentState&) = default;
};
DocumentState state_of(const Document& document);

// The first face whose corners all have the given coordinate on `axis`.
Uuid face_at(const Mesh& mesh, int axis, float coordinate);
// The vertex at the position (fails the test when none).
Uuid vertex_at(const Mesh& mesh, Vector3 position);

}  // namespace rulka::test
