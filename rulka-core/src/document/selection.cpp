/*
 * Keeps a selection consistent with its model, converts it between modes and answers questions
 * about visibility and about which elements a set of ids touches or covers. Conversion first drops
 * ids the model no longer has, then derives the new mode's elements from the old ones through the
 * edge and face helpers further down. Those helpers add to an output set that the caller owns and
 * do not clear it, so results from several meshes can be gathered in one set. Visibility runs up
 * the parent links, either for one object or for a whole list at once, and copes with parent
 * cycles.
 */
#include "rulka/core/document/selection.hpp"

#include <algorithm>
#include <atomic>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka {

namespace {

// Walks `from`, not `existing`, so ids are added in the selection's order. What `out` already
// holds stays.
void intersect(const IdSet& from, const IdSet& existing, IdSet& out) {
  for (const Uuid& id : from) {
    if (existing.contains(id)) out.insert(id);
  }
}

// The ids of `from` naming an element of some object's list, added to `out`
// in `from`'s order. The elements are looked up in the selection rather than
// gathered into a set of their own: a big mesh has millions, a selection few.
template <class ListOf>
void keep_named(const IdSet& from, const ProjectModel& model, ListOf&& list_of, IdSet& out) {
  // With nothing selected, no mesh has to be walked.
  if (from.empty()) return;
  IdSet named;
  for (const SceneObject& object : model.objects) {
    for (const auto& element : list_of(object)) {
      if (from.contains(element.id)) named.insert(element.id);
    }
  }
  // `named` was filled in mesh order; this second pass restores the order of `from`.
  intersect(from, named, out);
}

// An active id counts only while it is a member of its set.
std::optional<Uuid> surviving_active(const std::optional<Uuid>& active, const IdSet& set) {
  if (active && set.contains(*active)) return active;
  return std::nullopt;
}

std::optional<Uuid> any_member(const IdSet& set) {
  if (set.empty()) return std::nullopt;
  return *set.begin();
}

bool is_component_mode(ComponentSelectionMode mode) {
  switch (mode) {
    case ComponentSelectionMode::vertex:
    case ComponentSelectionMode::edge:
    case ComponentSelectionMode::face:
    case ComponentSelectionMode::paint: return true;
    case ComponentSelectionMode::object:
    case ComponentSelectionMode::camera:
    case ComponentSelectionMode::scene: break;
  }
  return false;
}

}  // namespace

std::uint64_t next_selection_stamp() noexcept {
  static std::atomic<std::uint64_t> counter{0};
  // `fetch_add` returns the old value, so the first stamp is 1 and 0 is never the first one handed
  // out. Relaxed order is enough because only the counter's own value matters, not the order of
  // other memory.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t selection_change_stamp(const SelectionState& s) {
  // The newest stamp stands for the whole selection. This relies on the fields' stamps coming from
  // one rising counter; with separate counters a change to one field could hide behind a larger
  // stamp of another.
  return std::max({s.mode.stamp(), s.object_ids.stamp(), s.active_object_id.stamp(), s.vertex_ids.stamp(),
                   s.active_vertex_id.stamp(), s.edge_ids.stamp(), s.active_edge_id.stamp(), s.face_ids.stamp(),
                   s.active_face_id.stamp()});
}

SelectionState new_selection() { return SelectionState{}; }

// Selects the first object and makes it active; an empty model gives an empty selection.
SelectionState default_selection_for(const ProjectModel& model) {
  SelectionState selection;
  if (!model.objects.empty()) {
    selection.object_ids.insert(model.objects.front().id);
    selection.active_object_id = model.objects.front().id;
  }
  return selection;
}

// Returns a copy holding only ids that the model still has; the mode is kept as it is.
SelectionState sanitize_selection(const SelectionState& selection, const ProjectModel& model) {
  IdSet objects;
  for (const SceneObject& object : model.objects) objects.insert(object.id);
  SelectionState out;
  out.mode = selection.mode;
  intersect(selection.object_ids, objects, out.object_ids.edit());
  keep_named(
      selection.vertex_ids, model, [](const SceneObject& o) -> auto& { return o.mesh.vertices; },
      out.vertex_ids.edit());
  keep_named(
      selection.edge_ids, model, [](const SceneObject& o) -> auto& { return o.mesh.edges; }, out.edge_ids.edit());
  keep_named(
      selection.face_ids, model, [](const SceneObject& o) -> auto& { return o.mesh.faces; }, out.face_ids.edit());
  // The active ids come after the sets because each is checked against its filtered set. One that
  // was dropped becomes empty and is not replaced by another member.
  out.active_object_id = surviving_active(selection.active_object_id, out.object_ids);
  out.active_vertex_id = surviving_active(selection.active_vertex_id, out.vertex_ids);
  out.active_edge_id = surviving_active(selection.active_edge_id, out.edge_ids);
  out.active_face_id = surviving_active(selection.active_face_id, out.face_ids);
  return out;
}

// The mode and the object selection stay as they are.
void clear_component_selection(SelectionState& selection) {
  selection.vertex_ids.clear();
  selection.edge_ids.clear();
  selection.face_ids.clear();
  selection.active_vertex_id.reset();
  selection.active_edge_id.reset();
  selection.active_face_id.reset();
}

// Falls back to the set's first member when the active id is missing or not selected; empty only
// when no object is selected.
std::optional<Uuid> selection_primary_object_id(const SelectionState& selection) {
  if (auto active = surviving_active(selection.active_object_id, selection.object_ids)) return active;
  return any_member(selection.object_ids);
}

SelectionState convert_selection_to_mode(const SelectionState& selection, ComponentSelectionMode mode,
                                         const ProjectModel& model) {
  SelectionState s = sanitize_selection(selection, model);
  // With the mode unchanged, only the clean-up against the model applies.
  if (mode == selection.mode) return s;
  s.mode = mode;
  // Camera and scene modes keep the component sets, so they are still there on return to a
  // component mode.
  if (mode == ComponentSelectionMode::camera || mode == ComponentSelectionMode::scene) return s;

  // The old sets are moved aside first, because the code below refills the same fields from them.
  const IdSet v = s.vertex_ids.take();
  const IdSet e = s.edge_ids.take();
  const IdSet f = s.face_ids.take();
  clear_component_selection(s);
  // Object mode ends here with its component selection cleared.
  if ((v.empty() && e.empty() && f.empty()) || !is_component_mode(mode)) return s;

  switch (mode) {
    case ComponentSelectionMode::vertex:
      // Selected vertices stay, joined by the ends of selected edges and the corners of selected
      // faces.
      s.vertex_ids = v;
      for (const SceneObject& object : model.objects) {
        for (const Edge& edge : object.mesh.edges) {
          if (e.contains(edge.id)) s.vertex_ids.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
        }
        for (const Face& face : object.mesh.faces) {
          if (f.contains(face.id)) s.vertex_ids.insert(face.vertex_ids.begin(), face.vertex_ids.end());
        }
      }
      s.active_vertex_id = any_member(s.vertex_ids);
      break;
    case ComponentSelectionMode::edge:
      for (const SceneObject& object : model.objects) {
        // Starts afresh from the selected vertices for each object and adds the corners of its
        // selected faces. Any edge whose vertices all lie in that set is then taken, even one that
        // borders no selected face.
        IdSet w = v;
        for (const Face& face : object.mesh.faces) {
          if (f.contains(face.id)) w.insert(face.vertex_ids.begin(), face.vertex_ids.end());
        }
        edges_covered_by_vertices(object.mesh.edges, w, s.edge_ids.edit());
      }
      s.active_edge_id = any_member(s.edge_ids);
      break;
    default:  // face and paint
      s.face_ids = f;
      for (const SceneObject& object : model.objects) {
        // An empty `v` is skipped because a face without corners would count as covered by it.
        if (!v.empty()) faces_covered_by_vertices(object.mesh.faces, v, s.face_ids.edit());
        IdSet x;
        for (const Edge& edge : object.mesh.edges) {
          if (e.contains(edge.id)) x.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
        }
        // Edges widen more than vertices do: touching one end is enough. An edge inside a grid of
        // quads has four faces at each end, two of them shared, so it selects 4 + 4 - 2 = 6 faces.
        if (!x.empty()) collect_faces_touching_vertices(object.mesh.faces, x, s.face_ids.edit());
      }
      s.active_face_id = any_member(s.face_ids);
      break;
  }
  return s;
}

// An object shows only if it and its ancestors are visible. The walk ends at the first hidden one,
// at a root, at a parent id that is not in the model, or on meeting an id again.
bool is_object_visible(const ProjectModel& model, const SceneObject& object) {
  if (!object.is_visible) return false;
  // A search per ancestor suits the usual short chain; past a few steps the
  // walk goes through an index, so a deep chain costs one pass over the list.
  constexpr std::size_t kSearchedSteps = 8;
  ObjectIndex index;
  IdSet visited;
  std::optional<Uuid> parent = object.parent_id;
  for (std::size_t step = 0; parent; ++step) {
    // Everything on the cycle was found visible by now, or the walk would have returned false
    // earlier.
    if (!visited.insert(*parent).second) return true;  // a cycle
    const SceneObject* ancestor = nullptr;
    if (step < kSearchedSteps) {
      ancestor = find_object(model, *parent);
    } else {
      // Built once, on the ninth step at the earliest, and then reused.
      if (index.empty()) index = index_objects_by_id(model.objects);
      const auto found = index.find(*parent);
      if (found != index.end()) ancestor = found->second;
    }
    if (!ancestor) return true;
    if (!ancestor->is_visible) return false;
    parent = ancestor->parent_id;
  }
  return true;
}

std::vector<std::uint8_t> visible_through_parents(std::span<const SceneObject> objects,
                                                  std::span<const std::uint32_t> parents) {
  // Off a cycle an object's answer is its own flag and its parent's answer;
  // on a cycle it is whether the whole cycle is visible. Each walk stops at
  // an object already answered, so every object is visited once; no
  // recursion.
  const std::size_t n = objects.size();
  // `parents` runs parallel to `objects` and must be at least as long. A position outside the list
  // counts as no parent.
  const auto parent_of = [&](std::size_t i) { return parents[i] < n ? parents[i] : kNoParentPosition; };
  // `kOnPath` marks objects of the current walk, so meeting one again means a cycle; `kDone` means
  // that `shown` holds the final answer.
  enum : std::uint8_t { kOpen, kOnPath, kDone };
  std::vector<std::uint8_t> state(n, kOpen);
  std::vector<std::uint8_t> shown(n, 0);
  std::vector<std::uint32_t> path;
  for (std::size_t start = 0; start < n; ++start) {
    if (state[start] != kOpen) continue;
    path.clear();
    auto at = static_cast<std::uint32_t>(start);
    // True to begin with, as a root has nothing above it that could hide it.
    bool above = true;  // the answer for the object above the path's top
    std::size_t cycle_from = 0;
    bool cycle = false;
    while (true) {
      state[at] = kOnPath;
      path.push_back(at);
      const std::uint32_t up = parent_of(at);
      if (up == kNoParentPosition) break;
      if (state[up] == kDone) {
        above = shown[up] != 0;
        break;
      }
      if (state[up] == kOnPath) {
        cycle = true;
        // Searches back for the place where the cycle is entered. With path 5, 2, 7 and `up` = 2,
        // `cycle_from` goes 3, 2 and then, after the last decrement, 1: objects 2 and 7 form the
        // cycle and 5 merely leads into it.
        for (cycle_from = path.size(); path[cycle_from - 1] != up;) --cycle_from;
        --cycle_from;
        break;
      }
      at = up;
    }
    std::size_t end = path.size();
    if (cycle) {
      bool all = true;
      for (std::size_t k = cycle_from; k < path.size(); ++k) all = all && objects[path[k]].is_visible;
      for (std::size_t k = cycle_from; k < path.size(); ++k) {
        shown[path[k]] = all;
        state[path[k]] = kDone;
      }
      // The objects leading into the cycle take its answer as their parent's.
      above = all;
      end = cycle_from;
    }
    // Runs from the topmost object down, so `above` holds the parent's answer at each step. In the
    // path 4, 1, 0 with only 1 hidden, 0 is shown while 1 and 4 are not.
    for (std::size_t k = end; k-- > 0;) {
      above = above && objects[path[k]].is_visible;
      shown[path[k]] = above;
      state[path[k]] = kDone;
    }
  }
  return shown;
}

std::vector<std::uint8_t> visible_objects(std::span<const SceneObject> objects) {
  IdMap<std::uint32_t> first;
  first.reserve(objects.size());
  // For a repeated id the first object is the parent, the same choice `find_object` makes. A
  // parent id not found leaves the object as a root.
  for (std::size_t i = 0; i < objects.size(); ++i) first.try_emplace(objects[i].id, static_cast<std::uint32_t>(i));
  std::vector<std::uint32_t> parents(objects.size(), kNoParentPosition);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i].parent_id) continue;
    if (const auto found = first.find(*objects[i].parent_id); found != first.end()) parents[i] = found->second;
  }
  return visible_through_parents(objects, parents);
}

// Adds the id of each object with at least one selected element of the mode's kind. The sets of
// other kinds are ignored, and object, camera and scene modes add nothing.
void objects_owning_selected_components(std::span<const SceneObject> objects, ComponentSelectionMode mode,
                                        const IdSet& vertex_ids, const IdSet& edge_ids, const IdSet& face_ids,
                                        IdSet& out) {
  for (const SceneObject& object : objects) {
    bool owns = false;
    switch (mode) {
      case ComponentSelectionMode::vertex:
        owns = std::any_of(object.mesh.vertices.begin(), object.mesh.vertices.end(),
                           [&](const Vertex& x) { return vertex_ids.contains(x.id); });
        break;
      case ComponentSelectionMode::edge:
        owns = std::any_of(object.mesh.edges.begin(), object.mesh.edges.end(),
                           [&](const Edge& x) { return edge_ids.contains(x.id); });
        break;
      case ComponentSelectionMode::face:
      case ComponentSelectionMode::paint:
        owns = std::any_of(object.mesh.faces.begin(), object.mesh.faces.end(),
                           [&](const Face& x) { return face_ids.contains(x.id); });
        break;
      case ComponentSelectionMode::object:
      case ComponentSelectionMode::camera:
      case ComponentSelectionMode::scene: break;
    }
    if (owns) out.insert(object.id);
  }
}

namespace {
// An empty id list gives false here but true in `all_in`, so an element without vertices touches
// nothing yet is covered by any set.
bool any_in(const std::vector<Uuid>& ids, const IdSet& set) {
  return std::any_of(ids.begin(), ids.end(), [&](const Uuid& id) { return set.contains(id); });
}
bool all_in(const std::vector<Uuid>& ids, const IdSet& set) {
  return std::all_of(ids.begin(), ids.end(), [&](const Uuid& id) { return set.contains(id); });
}
}  // namespace

void edges_touching_vertices(std::span<const Edge> edges, const IdSet& vertex_ids, IdSet& out) {
  for (const Edge& edge : edges) {
    if (any_in(edge.vertex_ids, vertex_ids)) out.insert(edge.id);
  }
}

// Needs all of an edge's vertices in the set, where `edges_touching_vertices` needs only one.
void edges_covered_by_vertices(std::span<const Edge> edges, const IdSet& vertex_ids, IdSet& out) {
  for (const Edge& edge : edges) {
    if (all_in(edge.vertex_ids, vertex_ids)) out.insert(edge.id);
  }
}

// A face qualifies by its own id or by a single corner, so either set may be empty.
void faces_selected_or_touching_vertices(std::span<const Face> faces, const IdSet& face_ids, const IdSet& vertex_ids,
                                         IdSet& out) {
  for (const Face& face : faces) {
    if (face_ids.contains(face.id) || any_in(face.vertex_ids, vertex_ids)) out.insert(face.id);
  }
}

void faces_covered_by_vertices(std::span<const Face> faces, const IdSet& vertex_ids, IdSet& out) {
  for (const Face& face : faces) {
    if (all_in(face.vertex_ids, vertex_ids)) out.insert(face.id);
  }
}

void collect_faces_touching_vertices(std::span<const Face> faces, const IdSet& vertex_ids, IdSet& out) {
  // No face can touch an empty set, so the walk is spared.
  if (vertex_ids.empty()) return;
  for (const Face& face : faces) {
    if (std::any_of(face.vertex_ids.begin(), face.vertex_ids.end(),
                    [&](const Uuid& id) { return vertex_ids.contains(id); })) {
      out.insert(face.id);
    }
  }
}

void faces_in_set(std::span<const Face> faces, const IdSet& face_ids, IdSet& out) {
  for (const Face& face : faces) {
    if (face_ids.contains(face.id)) out.insert(face.id);
  }
}

void selected_faces_of_mesh(std::span<const Face> faces, const Document& document, IdSet& out) {
  faces_in_set(faces, document.selection.face_ids, out);
}

// The complement of `faces_in_set` over the same faces; an empty `face_ids` yields them all.
void faces_not_in_set(std::span<const Face> faces, const IdSet& face_ids, IdSet& out) {
  for (const Face& face : faces) {
    if (!face_ids.contains(face.id)) out.insert(face.id);
  }
}

void collect_selected_vertex_ids(std::span<const Vertex> vertices, const IdSet& vertex_ids, IdSet& out) {
  for (const Vertex& vertex : vertices) {
    if (vertex_ids.contains(vertex.id)) out.insert(vertex.id);
  }
}

void selected_vertices_of_mesh(std::span<const Vertex> vertices, const SelectionState& selection, IdSet& out) {
  collect_selected_vertex_ids(vertices, selection.vertex_ids, out);
}

// Along a chain a-b-c-d with b, c and d selected, edge a-b leaves the selection, so b is border
// and c and d are interior. A selected vertex without edges counts as interior.
void interior_selected_vertices(std::span<const Vertex> vertices, const IdSet& vertex_ids, std::span<const Edge> edges,
                                IdSet& out) {
  // A vertex with an edge leaving the selection is on its border.
  IdSet border;
  for (const Edge& edge : edges) {
    if (all_in(edge.vertex_ids, vertex_ids)) continue;
    // Unselected ends land in `border` too, which does no harm: the loop below tests the selection
    // as well.
    for (const Uuid& id : edge.vertex_ids) border.insert(id);
  }
  for (const Vertex& vertex : vertices) {
    if (vertex_ids.contains(vertex.id) && !border.contains(vertex.id)) out.insert(vertex.id);
  }
}

// An edge must be selected and belong to a selected object. The pointers refer into the model's
// meshes and hold only while those edge lists are unchanged; their order follows the objects, then
// each mesh's edges.
std::vector<const Edge*> selected_edges_of_selected_objects(const ProjectModel& model,
                                                            const SelectionState& selection) {
  std::vector<const Edge*> out;
  if (selection.object_ids.empty()) return out;
  for (const SceneObject& object : model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    for (const Edge& edge : object.mesh.edges) {
      if (selection.edge_ids.contains(edge.id)) out.push_back(&edge);
    }
  }
  return out;
}

}  // namespace rulka
