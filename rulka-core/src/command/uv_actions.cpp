/*
 * Applies one UV action to a document. run_uv_action picks the target objects, runs ActOnTarget on
 * copies of each target's workspace and mesh, and gathers the copies that differ into a single
 * edit, so an error on a later target leaves the model untouched. Selecting islands and copying
 * UVs leave that path early and write the selection or the clipboard directly. Which faces an
 * action touches follows from the selection mode, through faces_reached_by_selection.
 */
#include "rulka/core/command/uv_actions.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/topology/edge_loops.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/core/uv/uv_face_transforms.hpp"
#include "rulka/core/uv/uv_map_list.hpp"
#include "rulka/core/uv/uv_state_equality.hpp"
#include "rulka/core/uv/uv_topology.hpp"
#include "rulka/core/uv/uv_unfolding.hpp"

namespace rulka {

namespace {

// Declared ahead of its definition because select_island and copy_face_uvs call it first.
std::set<Uuid> faces_reached_by_selection(const Mesh& mesh, const SelectionState& selection);

// Linear scan by id. The pointer leads into document.model.objects, so it must not be kept across
// a commit or any other change to that vector; null means no object has the id.
const SceneObject* find_object(const Document& document, const Uuid& id) {
  for (const SceneObject& object : document.model.objects) {
    if (object.id == id) return &object;
  }
  return nullptr;
}

// What one action did to one target's working copies.
enum class Outcome { changed, unchanged };

// Collects the loop edges and their objects over all targets of one seam action, so that
// select_loop_edges can select them once the edit is committed. It stays empty unless the action
// asks for loops.
struct LoopMemory {
  IdSet edges;
  std::vector<Uuid> objects;
};

// The context an action works in on one target object.
struct Target {
  // The workspace and mesh are the working copies made in run_uv_action's loop. They live for one
  // iteration only, so a Target must not outlive it.
  UvWorkspace& workspace;
  Mesh& mesh;
  const std::set<Uuid>& faces;  // reached by the selection
  // This is the live document, not a copy: actions read its selection, and the face transforms are
  // handed its clipboard.
  Document& document;
  const Uuid& object_id;
  LoopMemory& loops;
};

// Turns edge ids into vertex pair keys, which can be compared with the corners of faces. Ids that
// belong to another mesh match nothing here, so an object without selected edges yields an empty
// set.
std::set<UvEdgeKey> seam_keys_of(const Mesh& mesh, const IdSet& edge_ids) {
  std::set<UvEdgeKey> keys;
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && edge_ids.contains(edge.id)) {
      keys.insert(make_uv_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
    }
  }
  return keys;
}

// Marks or clears seams on the active map, for the selected edges or for the loops found from
// them. The selection can span several objects, so empty keys mean that this one has no part in
// it. The active map is dereferenced unchecked, which is why sync_uv_workspace has to run first.
Outcome change_seams(Target& t, bool loop, bool mark) {
  const IdSet& selected = t.document.selection.edge_ids;
  const IdSet edges = loop ? find_edge_loop(t.mesh, selected) : selected;
  const std::set<UvEdgeKey> keys = seam_keys_of(t.mesh, edges);
  if (keys.empty()) return Outcome::unchanged;
  UvMap& map = *active_uv_map(t.workspace);
  if (mark) {
    for (const UvEdgeKey& key : keys) insert_seam_edge(map, key);
  } else {
    clear_uv_seams(map, keys, t.mesh);
  }
  // Recorded before it is known whether the copies differ from the stored object. An object later
  // dropped by that comparison still joins the new selection when another target is committed.
  if (loop) {
    t.loops.edges.insert(edges.begin(), edges.end());
    t.loops.objects.push_back(t.object_id);
  }
  return Outcome::changed;
}

// Null says that the action is not limited to the selection, which keeps that case apart from an
// empty set of faces. Callers with selection_only set have already returned if no face was
// reached.
const std::set<Uuid>* face_scope(const Target& t, bool selection_only) { return selection_only ? &t.faces : nullptr; }

// Visitor with one overload per action type; std::visit does not compile if an alternative has
// none, hence the entry for SelectIsland. Outcome::changed only means that the copies may differ,
// as run_uv_action still compares them with the stored object. Outcome::unchanged drops the copies
// without comparing.
struct ActOnTarget {
  Target& t;

  Outcome operator()(const uv_action::AddMap& a) {
    // Without a source id the new map is not based on an existing one; duplicating passes the
    // active map.
    const std::optional<Uuid> source = a.duplicate ? t.workspace.active_map_id : std::nullopt;
    add_uv_map(t.workspace, a.name, t.mesh, source);
    return Outcome::changed;
  }
  Outcome operator()(const uv_action::DeleteMap& a) {
    return delete_uv_map(t.workspace, a.map_id) ? Outcome::changed : Outcome::unchanged;
  }
  Outcome operator()(const uv_action::RenameMap& a) {
    return rename_uv_map(t.workspace, a.map_id, a.name) ? Outcome::changed : Outcome::unchanged;
  }
  Outcome operator()(const uv_action::SetActiveMap& a) {
    // An unknown id is refused so that active_map_id keeps naming a map in the list, which code
    // dereferencing active_uv_map depends on.
    const bool known = std::any_of(t.workspace.maps.begin(), t.workspace.maps.end(),
                                   [&](const UvMap& map) { return map.id == a.map_id; });
    if (!known || t.workspace.active_map_id == a.map_id) return Outcome::unchanged;
    t.workspace.active_map_id = a.map_id;
    return Outcome::changed;
  }
  Outcome operator()(const uv_action::MarkSeam& a) { return change_seams(t, a.loop, true); }
  Outcome operator()(const uv_action::ClearSeam& a) { return change_seams(t, a.loop, false); }
  Outcome operator()(const uv_action::ClearAllSeams&) {
    active_uv_map(t.workspace)->seam_edges.clear();
    return Outcome::changed;
  }
  Outcome operator()(const uv_action::SelectIsland&) { return Outcome::unchanged; }  // handled on its own
  Outcome operator()(const uv_action::Unwrap& a) {
    // Asked to work on the selection alone, the action has nothing to do when no face is reached,
    // as in object mode.
    if (a.selection_only && t.faces.empty()) return Outcome::unchanged;
    (void)unwrap_uv_map(*active_uv_map(t.workspace), t.mesh, face_scope(t, a.selection_only), a.selection_only,
                        a.pack_options, a.pack_after);
    return Outcome::changed;
  }
  Outcome operator()(const uv_action::Project& a) {
    if (a.selection_only && t.faces.empty()) return Outcome::unchanged;
    (void)project_uv_map(*active_uv_map(t.workspace), t.mesh, face_scope(t, a.selection_only), a.projection,
                         a.pack_options);
    return Outcome::changed;
  }
  Outcome operator()(const uv_action::Pack& a) {
    if (a.selection_only && t.faces.empty()) return Outcome::unchanged;
    (void)pack_uv_islands(*active_uv_map(t.workspace), t.mesh, face_scope(t, a.selection_only), a.pack_options);
    return Outcome::changed;
  }
  Outcome operator()(const uv_action::BuildMaterialAtlas& a) {
    (void)bake_material_atlas(t.workspace, t.mesh, a.resolution, a.margin_pixels);
    return Outcome::changed;
  }
  // The copy operation does not arrive here, because run_uv_action hands it to copy_face_uvs
  // before visiting.
  Outcome operator()(const uv_action::TransformFaceUvs& a) {
    transform_face_uvs(*active_uv_map(t.workspace), t.mesh, t.faces, a.op, t.document.uv_clipboard);
    return Outcome::changed;
  }
};

// Grows the reached faces of the reference object to whole islands and switches to face mode. It
// writes the selection without a commit and reads the stored workspace without syncing it, so an
// object with no maps is turned away first.
UvActionResult select_island(Document& document, const Uuid& reference) {
  const SceneObject* object = find_object(document, reference);
  if (!object || object->uv_workspace.maps.empty()) return UvActionApplied{false};
  const std::set<Uuid> reached = faces_reached_by_selection(object->mesh, document.selection);
  const UvMap& map = *active_uv_map(object->uv_workspace);
  IdSet island_faces;
  // One reached face is enough to take its island: with islands {f1, f2} and {f3}, reaching f2
  // selects f1 and f2.
  for (const UvIsland& island : compute_uv_islands(object->mesh, map, nullptr, true)) {
    const bool touched = std::any_of(island.face_ids.begin(), island.face_ids.end(),
                                     [&](const Uuid& id) { return reached.contains(id); });
    if (touched) island_faces.insert(island.face_ids.begin(), island.face_ids.end());
  }
  if (island_faces.empty()) return UvActionApplied{false};
  SelectionState& selection = document.selection;
  const std::optional<Uuid> previous_active_face = selection.active_face_id;
  // From here the old selection is overwritten, so reference must not point into it; run_uv_action
  // passes an id held in its own local.
  selection.mode = ComponentSelectionMode::face;
  selection.object_ids = IdSet{reference};
  selection.active_object_id = reference;
  selection.vertex_ids.clear();
  selection.active_vertex_id.reset();
  selection.edge_ids.clear();
  selection.active_edge_id.reset();
  selection.face_ids = std::move(island_faces);
  // The active face survives if it lies in a selected island. Otherwise the smallest reached id
  // takes over, which does not depend on mesh order because the set is sorted.
  if (previous_active_face && selection.face_ids.contains(*previous_active_face)) {
    selection.active_face_id = previous_active_face;
  } else {
    selection.active_face_id = *reached.begin();  // islands touched, so some face was reached
  }
  return UvActionApplied{true};
}

// Seam edits and face transforms run on every selected object, other actions on the reference
// object alone. Copying is the exception among the transforms, since the clipboard takes the UVs
// of a single face.
std::vector<Uuid> choose_targets(const Document& document, const UvAction& action, const Uuid& reference) {
  const bool every_selected =
      std::holds_alternative<uv_action::MarkSeam>(action) || std::holds_alternative<uv_action::ClearSeam>(action) ||
      (std::holds_alternative<uv_action::TransformFaceUvs>(action) &&
       std::get<uv_action::TransformFaceUvs>(action).op != static_cast<std::uint8_t>(UvFaceOp::copy));
  if (every_selected) return collect_object_ids_in_set(document.model.objects, document.selection.object_ids);
  return {reference};
}

bool is_seam_action(const UvAction& action) {
  return std::holds_alternative<uv_action::MarkSeam>(action) || std::holds_alternative<uv_action::ClearSeam>(action);
}

bool seam_action_loops(const UvAction& action) {
  if (const auto* mark = std::get_if<uv_action::MarkSeam>(&action)) return mark->loop;
  if (const auto* clear = std::get_if<uv_action::ClearSeam>(&action)) return clear->loop;
  return false;
}

// Needs at least one loop edge, because front() on an empty list is undefined; run_uv_action
// checks this. The mode is left alone, as seam actions only run in edge mode.
void select_loop_edges(Document& document, const LoopMemory& loops) {
  SelectionState selection = document.selection;
  selection.edge_ids = loops.edges;
  selection.object_ids = IdSet(loops.objects.begin(), loops.objects.end());
  // An active edge outside the loops would not be part of the selection, so the first of the
  // sorted ids replaces it.
  if (!selection.active_edge_id || !selection.edge_ids.contains(*selection.active_edge_id)) {
    selection.active_edge_id = sorted_ids(selection.edge_ids).front();
  }
  set_selection(document, std::move(selection), document.active_tool);
}

// Copy UV: the first reached face (mesh order) with complete own uvs goes to
// the clipboard; nothing is committed.
UvActionResult copy_face_uvs(Document& document, const SceneObject& object) {
  const std::set<Uuid> reached = faces_reached_by_selection(object.mesh, document.selection);
  for (const Face& face : object.mesh.faces) {
    // Complete means one UV per corner: a quad with four UVs qualifies, a quad with none is passed
    // over.
    if (reached.contains(face.id) && face.uvs.size() == face.vertex_ids.size()) {
      document.uv_clipboard = face.uvs;
      return UvActionApplied{true};
    }
  }
  return UvActionApplied{false};
}

std::optional<Uuid> uv_reference_object_id(const SelectionState& selection) {
  return selection_primary_object_id(selection);
}

// Maps the selection to faces of this mesh: selected faces in face and paint mode, faces with a
// selected side in edge mode, faces with a selected corner in vertex mode. Other modes reach
// nothing. Only ids found in the mesh are returned, so those of other selected objects drop out.
std::set<Uuid> faces_reached_by_selection(const Mesh& mesh, const SelectionState& selection) {
  std::set<Uuid> faces;
  switch (selection.mode) {
    case ComponentSelectionMode::face:
    case ComponentSelectionMode::paint:
      for (const Face& face : mesh.faces) {
        if (selection.face_ids.contains(face.id)) faces.insert(face.id);
      }
      break;
    case ComponentSelectionMode::edge: {
      const std::set<UvEdgeKey> keys = seam_keys_of(mesh, selection.edge_ids);
      if (keys.empty()) break;
      for (const Face& face : mesh.faces) {
        const std::size_t n = face.vertex_ids.size();
        // A single corner would be paired with itself below.
        if (n < 2) continue;
        for (std::size_t i = 0; i < n; ++i) {
          // The modulo closes the outline: in a quad, corner 3 is paired with corner 0. One match
          // settles the face, so the break leaves just the corner loop.
          if (keys.contains(make_uv_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n]))) {
            faces.insert(face.id);
            break;
          }
        }
      }
      break;
    }
    case ComponentSelectionMode::vertex:
      for (const Face& face : mesh.faces) {
        const bool touches = std::any_of(face.vertex_ids.begin(), face.vertex_ids.end(),
                                         [&](const Uuid& id) { return selection.vertex_ids.contains(id); });
        if (touches) faces.insert(face.id);
      }
      break;
    case ComponentSelectionMode::object:
    case ComponentSelectionMode::camera:
    case ComponentSelectionMode::scene: break;
  }
  return faces;
}

}  // namespace

// Looks at the reference object only, and is false when there is no such object or the selection
// mode reaches no face.
bool has_selected_uv_faces(const Document& document) {
  const auto reference = uv_reference_object_id(document.selection);
  if (!reference) return false;
  const SceneObject* object = find_object(document, *reference);
  return object && !faces_reached_by_selection(object->mesh, document.selection).empty();
}

// Returns the stored workspace, not a synced copy. The pointer is good only until the document's
// objects change; null means no reference object.
const UvWorkspace* selected_object_uv_workspace(const Document& document) {
  const auto reference = uv_reference_object_id(document.selection);
  if (!reference) return nullptr;
  const SceneObject* object = find_object(document, *reference);
  return object ? &object->uv_workspace : nullptr;
}

namespace {

// Carries the atlas over when the active map's coordinates changed between
// `old_workspace` and `workspace`.
void rebake_atlas_if_active_coords_changed(UvWorkspace& workspace, const Mesh& mesh, const UvWorkspace& old_workspace) {
  const UvMap* map = active_uv_map(workspace);
  const UvMap* old_map = active_uv_map(old_workspace);
  if (!map || !old_map || !old_workspace.material_atlas) return;
  // Edits that leave the coordinates alone, such as renaming a map or marking a seam, keep the
  // atlas as it is.
  if (same_uv_coordinates(map->face_coordinates, old_map->face_coordinates)) return;
  workspace.material_atlas = remap_material_atlas(*old_workspace.material_atlas, mesh, *old_map, *map);
}

}  // namespace

// Reports false when there is nothing to do, and an error when a target id has no object or the
// commit fails.
UvActionResult run_uv_action(Document& document, UvAction action) {
  const auto reference = uv_reference_object_id(document.selection);
  if (!reference) return UvActionApplied{false};
  if (std::holds_alternative<uv_action::SelectIsland>(action)) return select_island(document, *reference);
  // change_seams reads edge_ids without looking at the mode, so the mode has to be checked here.
  if (is_seam_action(action) && document.selection.mode != ComponentSelectionMode::edge) {
    return UvActionApplied{false};
  }

  // A remap would overwrite the atlas that a build has just left in the workspace. Adding a map
  // skips the carry-over too.
  const bool keeps_atlas = std::holds_alternative<uv_action::AddMap>(action) ||
                           std::holds_alternative<uv_action::BuildMaterialAtlas>(action);
  LoopMemory loops;
  std::vector<ObjectUvState> entries;
  for (const Uuid& target_id : choose_targets(document, action, *reference)) {
    const SceneObject* object = find_object(document, target_id);
    if (!object) return std::unexpected(EditError{target_id});
    if (const auto* transform = std::get_if<uv_action::TransformFaceUvs>(&action);
        transform && transform->op == static_cast<std::uint8_t>(UvFaceOp::copy)) {
      return copy_face_uvs(document, *object);
    }
    // The action works on copies, so the model stays unchanged until the commit. Syncing comes
    // before the action because the actions expect an active map.
    UvWorkspace workspace = object->uv_workspace;
    Mesh mesh = object->mesh;
    sync_uv_workspace(workspace, mesh);
    // Taken after the sync, so that only coordinate changes made by the action itself cause a
    // remap.
    const UvWorkspace synchronised = workspace;
    const std::set<Uuid> faces = faces_reached_by_selection(mesh, document.selection);
    Target target{workspace, mesh, faces, document, target_id, loops};
    if (std::visit(ActOnTarget{target}, action) == Outcome::unchanged) continue;
    if (!keeps_atlas) rebake_atlas_if_active_coords_changed(workspace, mesh, synchronised);
    apply_active_uv_map_to_faces(workspace, mesh);
    // Compared with the stored object rather than the synced snapshot, so differences the sync
    // made are committed too once the action has reported a change.
    if (same_uv_workspace(workspace, object->uv_workspace) && same_mesh_values(mesh, object->mesh)) continue;
    entries.push_back(ObjectUvState{std::move(mesh), std::move(workspace), target_id});
  }
  if (entries.empty()) return UvActionApplied{false};

  const CommitResult committed = commit_standalone_edit(document, DocumentEdit(edit::SetObjectUv{std::move(entries)}));
  if (!committed) return std::unexpected(committed.error());
  // The selection follows the loops only after a commit that changed something; marking a loop
  // that is already a seam leaves it alone.
  if (seam_action_loops(action) && committed->changed && !loops.edges.empty()) select_loop_edges(document, loops);
  return UvActionApplied{committed->changed};
}

}  // namespace rulka
