/*
 * Hides and reveals objects, faces and layers according to the selection. Each command checks the
 * selection mode, builds the entries that would change something, and returns an unchanged outcome
 * if there are none. Otherwise it hands one edit to commit_and_select, together with a callable
 * that supplies the selection to use afterwards. The can_ and has_ queries at the end only read
 * the document.
 */
#include "rulka/core/command/visibility_commands.hpp"

#include <algorithm>
#include <vector>

#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/visibility_builders.hpp"
#include "rulka/core/document/hierarchy.hpp"

namespace rulka {
namespace {

bool any_layer_hidden(const ProjectModel& model) {
  return std::any_of(model.layers.begin(), model.layers.end(),
                     [](const SceneLayer& layer) { return !layer.is_visible; });
}

// The selection without the objects that are no longer shown (hidden
// themselves or through an ancestor).
SelectionState selection_of_shown_objects(const Document& document) {
  ProjectModel shown = clone_document_model(document.model);
  std::vector<SceneObject> kept;
  // The flags run parallel to model.objects: flags 1, 0, 1 keep the first and third object. The
  // selection is then sanitized against a model that holds only those.
  const std::vector<std::uint8_t> visible = visible_objects(document.model.objects);
  for (std::size_t i = 0; i < visible.size(); ++i) {
    if (visible[i] != 0) kept.push_back(document.model.objects[i]);
  }
  shown.objects = std::move(kept);
  return sanitize_selection(document.selection, shown);
}

// The next selection is passed as a callable because it depends on the new visibility; worked out
// before the edit, it would still contain the objects being hidden.
EditOutcome commit_object_visibility(Document& document, std::vector<ObjectVisibilityEntry> entries) {
  if (entries.empty()) return unchanged_outcome();
  return commit_and_select(document, edit::SetObjectVisibilities{std::move(entries)},
                           [&] { return selection_of_shown_objects(document); });
}

// The selected objects with all their descendants and all their ancestors;
// objects are found through an index, so a deep family costs one pass.
IdSet selected_family(const ProjectModel& model, const IdSet& selected) {
  // The index points into model.objects, so the model must not change while it is in use.
  const ObjectIndex index = index_objects_by_id(model.objects);
  const auto object_of = [&](const Uuid& id) -> const SceneObject* {
    const auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
  };
  IdSet keep = selected;
  std::vector<Uuid> work(selected.begin(), selected.end());
  // Walks down from the selected objects. An id is queued only when it is new to the set, so a
  // shared or circular child list cannot make this run forever. Ids without an object are skipped.
  while (!work.empty()) {
    const Uuid id = work.back();
    work.pop_back();
    const SceneObject* object = object_of(id);
    if (object == nullptr) continue;
    for (const Uuid& child : object->children_ids) {
      if (keep.insert(child).second) work.push_back(child);
    }
  }
  // Walks up as well, since an object under a hidden ancestor is not shown. Ancestors are added
  // without their other children, so siblings of the selected objects can still be hidden.
  for (const Uuid& start : selected) {
    const SceneObject* object = object_of(start);
    while (object != nullptr && object->parent_id) {
      const Uuid parent = *object->parent_id;
      // Stopping also covers a parent that is itself selected: with A above B above C, and B and C
      // selected, C stops at B, and B's own climb adds A.
      if (!keep.insert(parent).second) break;  // already kept: climbed from here before
      object = object_of(parent);
    }
  }
  return keep;
}

// With in true, asks for a face inside the set; with in false, for one outside it. A mesh without
// faces gives false both ways.
bool has_face_in(const SceneObject& object, const IdSet& face_ids, bool in) {
  return std::any_of(object.mesh.faces.begin(), object.mesh.faces.end(),
                     [&](const Face& face) { return face_ids.contains(face.id) == in; });
}

}  // namespace

// Adds the selected faces to those already hidden on each selected object. With faces 1 to 4,
// hidden set {1, 9} and selection {1, 2}, only 2 is new, and the stored set becomes {1, 2} because
// 9 is no longer in the mesh. An object whose selected faces are all hidden already gets no entry.
EditOutcome hide_selected_faces(Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || selection.face_ids.empty()) return unchanged_outcome();
  std::vector<HiddenFacesEntry> entries;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    const IdSet faces = all_face_ids(object.mesh);
    IdSet to_hide;
    for (const Uuid& id : faces) {
      if (selection.face_ids.contains(id) && !object.hidden_face_ids.contains(id)) to_hide.insert(id);
    }
    if (to_hide.empty()) continue;
    IdSet hidden;
    for (const Uuid& id : object.hidden_face_ids) {
      if (faces.contains(id)) hidden.insert(id);  // vanished faces leave the set
    }
    hidden.insert(to_hide.begin(), to_hide.end());
    entries.push_back(HiddenFacesEntry{std::move(hidden), object.id});
  }
  if (entries.empty()) return unchanged_outcome();
  return commit_and_select(document, edit::SetHiddenFaces{std::move(entries)}, [&] {
    // A fresh selection on the same objects keeps the faces just hidden from staying selected; the
    // active object has to be carried over by hand.
    SelectionState after = fresh_selection(SelectionMode::face, document.selection.object_ids);
    after.active_object_id = document.selection.active_object_id;
    return after;
  });
}

namespace {

// Face mode: on every selected object with selected faces, exactly the
// unselected faces become hidden. The selection stays.
EditOutcome hide_unselected_faces(Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || selection.object_ids.empty() || selection.face_ids.empty()) {
    return unchanged_outcome();
  }
  std::vector<HiddenFacesEntry> entries = collect_unselected_faces_to_hide(document.model.objects, selection);
  if (entries.empty()) return unchanged_outcome();
  return commit_and_select(document, edit::SetHiddenFaces{std::move(entries)},
                           [&] { return clone_selection(document.selection); });
}

}  // namespace

// Reveals every hidden face on the selected objects and selects what was revealed. The active face
// is the first one met, in object order and then mesh order.
EditOutcome unhide_faces(Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || selection.object_ids.empty()) return unchanged_outcome();
  std::vector<HiddenFacesEntry> entries;
  IdSet revealed;
  std::optional<Uuid> active;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    bool any = false;
    for (const Face& face : object.mesh.faces) {
      // Only faces still in the mesh count, so an object whose hidden ids have all vanished gets
      // no entry.
      if (!object.hidden_face_ids.contains(face.id)) continue;
      if (!active) active = face.id;
      revealed.insert(face.id);
      any = true;
    }
    if (any) entries.push_back(HiddenFacesEntry{IdSet{}, object.id});
  }
  if (entries.empty()) return unchanged_outcome();
  return commit_and_select(document, edit::SetHiddenFaces{std::move(entries)}, [&] {
    SelectionState after = fresh_selection(SelectionMode::face, document.selection.object_ids);
    after.active_object_id = document.selection.active_object_id;
    // Moves the captured set out, so the callable can deliver it only once.
    after.face_ids = std::move(revealed);
    after.active_face_id = active;
    return after;
  });
}

// Only the selected objects themselves are switched off. Their descendants disappear through them,
// and selection_of_shown_objects takes that into account.
EditOutcome hide_selected(Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode == SelectionMode::face) return hide_selected_faces(document);
  if (selection.mode != SelectionMode::object || selection.object_ids.empty()) return unchanged_outcome();
  return commit_object_visibility(document, collect_objects_to_hide(document.model.objects, selection.object_ids));
}

EditOutcome hide_unselected(Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode == SelectionMode::face) return hide_unselected_faces(document);
  if (selection.mode != SelectionMode::object || selection.object_ids.empty()) return unchanged_outcome();
  // Without the family, hiding a selected object's parent would take the selected object out of
  // view as well.
  const IdSet keep = selected_family(document.model, selection.object_ids);
  return commit_object_visibility(document, collect_unselected_objects_to_hide(document.model.objects, keep));
}

// Gathers layers, objects and faces into one batch, so they are revealed by a single commit, and
// adds only the parts that have something hidden.
EditOutcome reveal_all(Document& document) {
  const ProjectModel& model = document.model;
  std::vector<ObjectVisibilityEntry> objects = collect_hidden_objects_to_reveal(model.objects);
  std::vector<HiddenFacesEntry> faces = collect_hidden_face_clears(model.objects);
  const bool layers_hidden = any_layer_hidden(model);
  if (objects.empty() && faces.empty() && !layers_hidden) return unchanged_outcome();
  edit::Batch batch;
  if (layers_hidden) {
    // The edit takes a list of layers, so all of them are copied, including those already visible,
    // and their order is kept.
    std::vector<SceneLayer> layers = model.layers;
    for (SceneLayer& layer : layers) layer.is_visible = true;
    batch.edits.push_back(edit::SetSceneLayers{std::move(layers)});
  }
  if (!objects.empty()) batch.edits.push_back(edit::SetObjectVisibilities{std::move(objects)});
  if (!faces.empty()) batch.edits.push_back(edit::SetHiddenFaces{std::move(faces)});
  return commit_and_select(document, std::move(batch), [&] { return clone_selection(document.selection); });
}

// Face mode asks whether a selected object contains a selected face; it does not consult
// hidden_face_ids. Object mode needs a visible selected object, so an empty selection gives false
// without a separate check.
bool can_hide_selected(const Document& document) {
  const SelectionState& selection = document.selection;
  const auto selected = [&](const SceneObject& object) { return selection.object_ids.contains(object.id); };
  const auto& objects = document.model.objects;
  switch (selection.mode) {
    case SelectionMode::face:
      if (selection.object_ids.empty() || selection.face_ids.empty()) return false;
      return std::any_of(objects.begin(), objects.end(), [&](const SceneObject& object) {
        return selected(object) && has_face_in(object, selection.face_ids, true);
      });
    case SelectionMode::object:
      return std::any_of(objects.begin(), objects.end(),
                         [&](const SceneObject& object) { return selected(object) && object.is_visible; });
    default: return false;
  }
}

bool can_hide_unselected(const Document& document) {
  const SelectionState& selection = document.selection;
  const auto& objects = document.model.objects;
  switch (selection.mode) {
    case SelectionMode::face:
      if (selection.object_ids.empty() || selection.face_ids.empty()) return false;
      return std::any_of(objects.begin(), objects.end(), [&](const SceneObject& object) {
        return selection.object_ids.contains(object.id) && has_face_in(object, selection.face_ids, false);
      });
    case SelectionMode::object:
      // Needed because with nothing selected every visible object would count as unselected.
      if (selection.object_ids.empty()) return false;
      return std::any_of(objects.begin(), objects.end(), [&](const SceneObject& object) {
        return object.is_visible && !selection.object_ids.contains(object.id);
      });
    default: return false;
  }
}

// Tests the same three conditions as reveal_all, so it is true exactly when that command has
// something to commit.
bool has_hidden_content(const Document& document) {
  const ProjectModel& model = document.model;
  return any_layer_hidden(model) ||
         std::any_of(model.objects.begin(), model.objects.end(),
                     [](const SceneObject& object) { return !object.is_visible || !object.hidden_face_ids.empty(); });
}

}  // namespace rulka
