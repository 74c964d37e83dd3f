/*
 * Turns edit outcomes into text for test messages and gathers the element ids of an object's mesh
 * into sets. Those sets can be passed on to selection_of to build the selection a command test
 * starts from.
 */
#include "command_checks.hpp"

namespace rulka {

void PrintTo(const EditOutcome& outcome, std::ostream* out) {
  if (outcome) {
    *out << (outcome->changed ? "changed" : "unchanged");
  } else {
    *out << "failure: " << command_failure_text(outcome.error());
  }
}

}  // namespace rulka

namespace rulka::test {

IdSet vertex_ids_of(const SceneObject& object) {
  IdSet ids;
  for (const Vertex& vertex : object.mesh.vertices) ids.insert(vertex.id);
  return ids;
}

IdSet edge_ids_of(const SceneObject& object) {
  IdSet ids;
  for (const Edge& edge : object.mesh.edges) ids.insert(edge.id);
  return ids;
}

IdSet face_ids_of(const SceneObject& object) {
  IdSet ids;
  for (const Face& face : object.mesh.faces) ids.insert(face.id);
  return ids;
}

SelectionState selection_of(SelectionMode mode, IdSet objects, IdSet vertices, IdSet edges, IdSet faces) {
  // Fields without a parameter here, such as the active object, keep what new_selection gives
  // them.
  SelectionState selection = new_selection();
  selection.mode = mode;
  selection.object_ids = std::move(objects);
  selection.vertex_ids = std::move(vertices);
  selection.edge_ids = std::move(edges);
  selection.face_ids = std::move(faces);
  return selection;
}

}  // namespace rulka::test
