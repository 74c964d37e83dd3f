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

}  // namespace rulka::test
