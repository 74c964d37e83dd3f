/*
 * Reads the selection and the model together and returns flat lists for other code to act on:
 * faces per object, vertex positions, edge creases and checked viewport picks. The document is
 * const throughout, so neither the selection nor a mesh changes here. The first three lists are
 * gathered through one shared walk over the selected objects, which makes them follow document and
 * mesh order. The pick check ignores the selection and tests the given pick against the model and
 * the target mode.
 */
#include "rulka/core/command/selection_gathering.hpp"

#include <algorithm>

namespace rulka {
namespace {

// Walks the model rather than the id set, so a selected id that no object has is passed over.
template <class Visit>
void for_each_selected_object(const Document& document, Visit&& visit) {
  const IdSet& selected = document.selection.object_ids;
  if (selected.empty()) return;
  for (const SceneObject& object : document.model.objects) {
    if (selected.contains(object.id)) visit(object);
  }
}

template <class Element>
bool holds_id(const std::vector<Element>& elements, const Uuid& id) {
  return std::any_of(elements.begin(), elements.end(), [&](const Element& element) { return element.id == id; });
}

}  // namespace

std::vector<FaceTarget> collect_material_assignments(const Document& document) {
  const SelectionState& selection = document.selection;
  std::vector<FaceTarget> targets;
  // Paint mode takes the selected faces, or the whole object when no face is selected. In that
  // last case both flags are true, and all_faces wins in the loop below.
  const bool all_faces =
      selection.mode == SelectionMode::object || (selection.mode == SelectionMode::paint && selection.face_ids.empty());
  const bool selected_faces = selection.mode == SelectionMode::face || selection.mode == SelectionMode::paint;
  if (!all_faces && !selected_faces) return targets;
  for_each_selected_object(document, [&](const SceneObject& object) {
    FaceTarget target{object.id, {}};
    for (const Face& face : object.mesh.faces) {
      if (all_faces || selection.face_ids.contains(face.id)) target.face_ids.insert(face.id);
    }
    // Each returned target therefore has at least one face.
    if (!target.face_ids.empty()) targets.push_back(std::move(target));
  });
  return targets;
}

std::vector<VertexPositionEntry> collect_tool_records(const Document& document) {
  const SelectionState& selection = document.selection;
  std::vector<VertexPositionEntry> records;
  switch (selection.mode) {
    case SelectionMode::object:
    case SelectionMode::vertex:
    case SelectionMode::edge:
    case SelectionMode::face: break;
    case SelectionMode::paint:
    case SelectionMode::camera:
    case SelectionMode::scene: return records;
  }
  IdSet affected;
  for_each_selected_object(document, [&](const SceneObject& object) {
    // Points either at the selection's own vertex set, which avoids a copy, or at `affected`,
    // which is refilled for each object. In object mode `affected` stays empty and is not
    // consulted.
    const IdSet* ids = &affected;
    affected.clear();
    switch (selection.mode) {
      case SelectionMode::vertex: ids = &selection.vertex_ids.get(); break;
      case SelectionMode::edge:
        for (const Edge& edge : object.mesh.edges) {
          if (selection.edge_ids.contains(edge.id)) affected.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
        }
        break;
      case SelectionMode::face:
        for (const Face& face : object.mesh.faces) {
          if (selection.face_ids.contains(face.id)) affected.insert(face.vertex_ids.begin(), face.vertex_ids.end());
        }
        break;
      default: break;
    }
    // Going through the mesh's vertices gives one record per vertex however many selected elements
    // share it: two selected edges that meet at a vertex give three records, not four.
    for (const Vertex& vertex : object.mesh.vertices) {
      if (selection.mode == SelectionMode::object || ids->contains(vertex.id)) {
        records.push_back(VertexPositionEntry{object.id, vertex.id, vertex.position});
      }
    }
  });
  return records;
}

// Does not test the mode; the selected edge ids alone decide. Equal creases are kept, one value
// per selected edge.
std::vector<float> collect_selected_edge_creases(const Document& document) {
  std::vector<float> creases;
  for_each_selected_object(document, [&](const SceneObject& object) {
    for (const Edge& edge : object.mesh.edges) {
      if (document.selection.edge_ids.contains(edge.id)) creases.push_back(edge.crease);
    }
  });
  return creases;
}

std::vector<ViewportPick> collect_valid_picks(const Document& document, const ViewportPick& pick,
                                              SelectionMode target_mode) {
  const auto object = std::find_if(
      document.model.objects.begin(), document.model.objects.end(),
      [&](const SceneObject& candidate) { return candidate.id == pick.object_id && candidate.is_visible; });
  // A hidden object is treated like a missing one.
  if (object == document.model.objects.end()) return {};
  const Mesh& mesh = object->mesh;
  bool exists = true;
  switch (pick.kind) {
    case ViewportPick::Kind::object: break;
    case ViewportPick::Kind::edge: exists = holds_id(mesh.edges, pick.element_id); break;
    case ViewportPick::Kind::face: exists = holds_id(mesh.faces, pick.element_id); break;
    // Kind::nothing is looked up here too, but the kind test below turns it away whatever the
    // lookup says.
    default: exists = holds_id(mesh.vertices, pick.element_id); break;
  }
  if (!exists) return {};

  const ViewportPick::Kind accepted = pick_kind_for_mode(target_mode);
  // Both tests are needed: for a mode that accepts nothing, a pick of kind `nothing` would pass
  // the second one.
  if (accepted == ViewportPick::Kind::nothing || pick.kind != accepted) return {};
  return {ViewportPick{accepted, pick.object_id, pick.element_id}};
}

}  // namespace rulka
