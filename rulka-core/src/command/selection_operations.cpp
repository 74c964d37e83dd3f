/*
 * Changes what is selected in a Document and tests picks against the scene. A pick passes through
 * effective_mode to settle the selection mode, then goes into the id set of that mode, while the
 * other component sets are emptied. In the component modes the selected objects are not set
 * directly: they are worked out afresh as the owners of the selected vertices, edges or faces. The
 * functions that set the mode, select or clear close the open undo step before they touch the
 * selection; assign_sanitized_selection leaves that step alone.
 */
#include "rulka/core/command/selection_operations.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "rulka/core/command/selection_gathering.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {
namespace {

// Replace leaves exactly one id in the set. Adding an id already held, or removing one that is
// not, leaves the set as it was.
void apply_operation(SelectionIdSet& set, const Uuid& id, SelectionOperation operation) {
  switch (operation) {
    case SelectionOperation::replace:
      set.clear();
      set.insert(id);
      break;
    case SelectionOperation::add: set.insert(id); break;
    case SelectionOperation::remove: set.erase(id); break;
  }
}

// The mode a pick selects in: paint and scene survive their own picks.
SelectionMode effective_mode(SelectionMode current, ViewportPick::Kind kind) {
  if (current == SelectionMode::paint && kind == ViewportPick::Kind::face) return SelectionMode::paint;
  if (current == SelectionMode::scene && kind == ViewportPick::Kind::object) return SelectionMode::scene;
  // Relies on the pick kinds having the same numeric values as the matching selection modes, so
  // reordering either enum would break picking. Kind::nothing is turned away by
  // select_picked_element before this is reached.
  return static_cast<SelectionMode>(kind);
}

template <class Element>
IdSet ids_of(const std::vector<Element>& elements) {
  IdSet ids;
  ids.reserve(elements.size());
  for (const Element& element : elements) ids.insert(element.id);
  return ids;
}

template <class Element>
bool holds_element(const std::vector<Element>& elements, const Uuid& id) {
  return std::any_of(elements.begin(), elements.end(), [&](const Element& element) { return element.id == id; });
}

}  // namespace

void set_selection_mode(Document& document, SelectionMode mode) {
  close_undo_step(document);
  document.selection = convert_selection_to_mode(document.selection, mode, document.model);
}

// An id that is absent or not in the model selects nothing: the mode still becomes object and the
// old selection is dropped.
void select_object(Document& document, const std::optional<Uuid>& object_id) {
  close_undo_step(document);
  const bool found = object_id && find_object(document.model, *object_id) != nullptr;
  SelectionState& selection = document.selection;
  selection.mode = SelectionMode::object;
  selection.object_ids = IdSet{};
  selection.active_object_id.reset();
  if (found) {
    selection.object_ids.insert(*object_id);
    selection.active_object_id = object_id;
  }
  clear_component_selection(selection);
}

void select_picked_element(Document& document, const ViewportPick& pick, SelectionOperation operation) {
  close_undo_step(document);
  SelectionState& selection = document.selection;
  // A pick that hit nothing clears the selection when replacing, though the mode stays. With add
  // or remove it changes nothing, so a missed click does not lose a selection built up so far.
  if (pick.kind == ViewportPick::Kind::nothing) {
    if (operation == SelectionOperation::replace) {
      selection.object_ids = IdSet{};
      selection.active_object_id.reset();
      clear_component_selection(selection);
    }
    return;
  }

  const SelectionMode mode = effective_mode(selection.mode, pick.kind);
  // Must come before the mode is written: a pick with no valid target leaves both mode and
  // selection as they were.
  if (collect_valid_picks(document, pick, mode).empty()) return;
  selection.mode = mode;

  if (mode == SelectionMode::object || mode == SelectionMode::scene) {
    apply_operation(selection.object_ids, pick.object_id, operation);
    selection.active_object_id =
        active_or_first_selected_id(selection.active_object_id, pick.object_id, selection.object_ids, operation);
    clear_component_selection(selection);
    return;
  }

  SelectionIdSet* set = nullptr;
  SelectionActiveId* active = nullptr;
  switch (mode) {
    case SelectionMode::vertex:
      set = &selection.vertex_ids;
      active = &selection.active_vertex_id;
      break;
    case SelectionMode::edge:
      set = &selection.edge_ids;
      active = &selection.active_edge_id;
      break;
    default:
      set = &selection.face_ids;
      active = &selection.active_face_id;
      break;
  }
  apply_operation(*set, pick.element_id, operation);
  const std::optional<Uuid> next = active_or_first_selected_id(*active, pick.element_id, *set, operation);
  // The edited set and its next active id are held aside while the component state is cleared,
  // then put back. A pick in edge mode thus leaves no vertices or faces selected.
  IdSet kept = set->take();
  clear_component_selection(selection);
  *set = std::move(kept);
  *active = next;

  // Owners follow from what is still selected, not from the pick. Replacing faces on objects A and
  // B with one face of A leaves only A; removing one of two selected faces on A keeps A.
  IdSet owners;
  objects_owning_selected_components(document.model.objects, mode, selection.vertex_ids, selection.edge_ids,
                                     selection.face_ids, owners);
  selection.object_ids = std::move(owners);
  selection.active_object_id =
      active_or_first_selected_id(selection.active_object_id, pick.object_id, selection.object_ids, operation);
}

void clear_selection(Document& document) {
  close_undo_step(document);
  SelectionState& selection = document.selection;
  selection.object_ids = IdSet{};
  selection.active_object_id.reset();
  clear_component_selection(selection);
}

void assign_sanitized_selection(Document& document, const SelectionState& selection) {
  document.selection = sanitize_selection(selection, document.model);
}

bool has_element(std::span<const SceneObject> objects, const ViewportPick& element) {
  const auto object = std::find_if(objects.begin(), objects.end(), [&](const SceneObject& candidate) {
    return candidate.id == element.object_id && candidate.is_visible;
  });
  if (object == objects.end()) return false;
  switch (element.kind) {
    case ViewportPick::Kind::vertex: return holds_element(object->mesh.vertices, element.element_id);
    case ViewportPick::Kind::edge: return holds_element(object->mesh.edges, element.element_id);
    case ViewportPick::Kind::face: return holds_element(object->mesh.faces, element.element_id);
    // The other kinds name no component, so a visible object with the id is enough.
    default: return true;
  }
}

// Input order and repeated references are preserved; only references whose object or component is
// gone are dropped.
std::vector<ViewportPick> keep_existing_elements(std::span<const SceneObject> objects,
                                                 std::span<const ViewportPick> references) {
  // The first visible object of each id, as has_element finds it.
  IdMap<const SceneObject*> visible;
  for (const SceneObject& object : objects) {
    if (object.is_visible) visible.try_emplace(object.id, &object);
  }
  // Id sets are built on first need, one per object and component kind, so 500 face references
  // into one mesh cost one pass over its faces instead of 500.
  std::map<std::pair<const SceneObject*, ViewportPick::Kind>, IdSet> present;
  std::vector<ViewportPick> kept;
  for (const ViewportPick& reference : references) {
    const auto found = visible.find(reference.object_id);
    if (found == visible.end()) continue;
    const Mesh& mesh = found->second->mesh;
    const ViewportPick::Kind kind = reference.kind;
    if (kind == ViewportPick::Kind::vertex || kind == ViewportPick::Kind::edge || kind == ViewportPick::Kind::face) {
      const auto [ids, first] = present.try_emplace({found->second, kind});
      if (first) {
        ids->second = kind == ViewportPick::Kind::vertex ? ids_of(mesh.vertices)
                      : kind == ViewportPick::Kind::edge ? ids_of(mesh.edges)
                                                         : ids_of(mesh.faces);
      }
      if (!ids->second.contains(reference.element_id)) continue;
    }
    kept.push_back(reference);
  }
  return kept;
}

// Null both when the selection yields no primary id and when that id is not in the model.
const SceneObject* active_or_first_selected(const Document& document) {
  const std::optional<Uuid> id = selection_primary_object_id(document.selection);
  return id ? find_object(document.model, *id) : nullptr;
}

}  // namespace rulka
