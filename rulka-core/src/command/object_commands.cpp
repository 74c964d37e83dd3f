/*
 * Deletes, joins, mirrors and quarter-turns selected objects, and deletes selected faces. The
 * commands copy the selection, return an unchanged outcome for modes they do not serve, and commit
 * with a callback that supplies the next selection. Joining takes the longest path: it bakes the
 * sources into one mesh, replaces them with a single object in one batch, and moves the children
 * left behind under it. Joining and mirroring check the size limits before they build any mesh.
 */
#include "rulka/core/command/object_commands.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/object_edit_builders.hpp"
#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/modeling/mirror.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/core/scene/world_space_mesh.hpp"

namespace rulka {
namespace {

using M = SelectionMode;

constexpr float kMirrorWeldTolerance = 1e-4f;

EditOutcome delete_faces(Document& document, const SelectionState& snapshot) {
  std::vector<ObjectMeshEntry> entries =
      collect_meshes_without_selected_faces(document.model.objects, snapshot.object_ids, snapshot.face_ids);
  if (entries.empty()) return unchanged_outcome();
  // Stays in face mode on the same objects, with no face selected, since the selected ones are
  // gone.
  return commit_and_select(document, edit::SetObjectMeshes{std::move(entries)},
                           [&] { return fresh_selection(M::face, snapshot.object_ids); });
}

EditOutcome delete_objects(Document& document, const SelectionState& snapshot) {
  // Only objects that exist: a stale id in the selection must not make the
  // whole delete fail.
  IdSet doomed;
  // Holds objects whose children are still to be visited. With A the parent of B and B the parent
  // of C, selecting A dooms all three. An id enters this list only when it is new to the doomed
  // set, so children lists that form a loop still come to an end.
  std::vector<Uuid> work;
  for (const Uuid& id : snapshot.object_ids) {
    if (find_object(document.model, id) != nullptr && doomed.insert(id).second) work.push_back(id);
  }
  while (!work.empty()) {
    const Uuid id = work.back();
    work.pop_back();
    const SceneObject* object = find_object(document.model, id);
    if (object == nullptr) continue;
    for (const Uuid& child : object->children_ids) {
      if (find_object(document.model, child) != nullptr && doomed.insert(child).second) work.push_back(child);
    }
  }
  if (doomed.empty()) return unchanged_outcome();
  std::vector<Uuid> ids;  // document order, so the edit does not follow hash order
  for (const SceneObject& object : document.model.objects) {
    // The search through ids keeps an id from being listed twice should two objects in the
    // document share it.
    if (doomed.contains(object.id) && std::find(ids.begin(), ids.end(), object.id) == ids.end()) {
      ids.push_back(object.id);
    }
  }
  return commit_and_select(document, edit::DeleteObjects{std::move(ids)}, [&] {
    SelectionState after = new_selection();
    // The first object left becomes selected and active; with none left the new selection stays as
    // it was made.
    if (!document.model.objects.empty()) {
      after.object_ids.insert(document.model.objects.front().id);
      after.active_object_id = document.model.objects.front().id;
    }
    return after;
  });
}

// Where a source's points go in the joined object's space: through the
// source's own transform when it has the joined object's parent, else
// through the world into that parent's space (`into` empty: the world).
struct JoinPlacement {
  ParentChain world;  // empty: the own transform serves
  std::optional<ParentChain> into;
};

// Appends `source`'s elements to `merged`, baked as `placement` says.
// Ids already taken by an earlier source are replaced by fresh ones.
void append_joined_source(const SceneObject& source, const JoinPlacement& placement, Mesh& merged, IdSet& vertex_ids,
                          IdSet& face_ids, IdSet& edge_ids) {
  // The map belongs to one source. If two sources both have a vertex v, the first keeps it and the
  // second gets a fresh id, and only the second's faces and edges may be redirected to that id.
  IdMap<Uuid> renamed;
  for (const Vertex& vertex : source.mesh.vertices) {
    Vertex copy = vertex;
    if (!vertex_ids.insert(copy.id).second) {
      copy.id = new_uuid();
      vertex_ids.insert(copy.id);
      renamed[vertex.id] = copy.id;
    }
    // This is the fallback position. It stands when no chain is given and also when the world
    // point cannot be brought into the target parent's space.
    copy.position = local_to_parent_point(source.transform, source.pivot, vertex.position);
    if (!placement.world.empty()) {
      // Starts from the source's raw vertex position, not from the copy just computed:
      // join_objects resolves the chain from the source itself, so its own transform is already
      // part of it.
      const Vector3 world = chain_point_to_world(placement.world, vertex.position);
      const std::optional<Vector3> placed =
          placement.into ? chain_world_to_local(*placement.into, world) : std::optional<Vector3>(world);
      if (placed) copy.position = *placed;
    }
    merged.vertices.push_back(copy);
  }
  const auto rename = [&](Uuid& id) {
    if (const auto found = renamed.find(id); found != renamed.end()) id = found->second;
  };
  for (const Face& face : source.mesh.faces) {
    Face copy = face;
    for (Uuid& corner : copy.vertex_ids) rename(corner);
    if (!face_ids.insert(copy.id).second) {
      copy.id = new_uuid();
      face_ids.insert(copy.id);
    }
    merged.faces.push_back(std::move(copy));
  }
  // The old edges go along so that regeneration keeps their creases.
  for (const Edge& edge : source.mesh.edges) {
    Edge copy = edge;
    // Edge ends need the same renaming as face corners, or the old edges would not match the
    // merged faces when the edges are regenerated.
    for (Uuid& end : copy.vertex_ids) rename(end);
    if (!edge_ids.insert(copy.id).second) {
      copy.id = new_uuid();
      edge_ids.insert(copy.id);
    }
    merged.edges.push_back(std::move(copy));
  }
}

// The joined object holds every source's elements, with the target's UV
// maps (each then given an entry per face of all of them) and its atlas.
std::optional<CommandFailure> join_refusal(const Document& document, std::span<const SceneObject* const> sources,
                                           const SceneObject& target) {
  UvWorkspace maps_only;
  maps_only.maps.resize(target.uv_workspace.maps.size());
  DocumentSize removed;
  DocumentSize made;
  for (const SceneObject* source : sources) {
    removed += object_size(*source);
    made += object_size(source->mesh, maps_only);
  }
  if (const auto& atlas = target.uv_workspace.material_atlas) {
    // One factor is widened before multiplying, so a 65536 by 65536 atlas counts as 2^32 texels
    // and does not wrap to zero. The atlas is added once, outside the loop, because the joined
    // object carries one.
    made[DocumentMeasure::atlas_texels] += std::uint64_t{atlas->width} * atlas->height;
  }
  return refusal_beyond_limits(document, removed, made);
}

}  // namespace

EditOutcome delete_selection(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  if (snapshot.mode == M::face) return delete_faces(document, snapshot);
  if (snapshot.mode == M::object) return delete_objects(document, snapshot);
  return unchanged_outcome();
}

EditOutcome join_objects(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  if (snapshot.mode != M::object && snapshot.mode != M::scene) return unchanged_outcome();
  if (snapshot.object_ids.size() < 2) return unchanged_outcome();
  const std::vector<const SceneObject*> sources = objects_in_document_order(document.model, snapshot.object_ids);
  // Counted again after the lookup, because the selection may name objects that are not in the
  // document.
  if (sources.size() < 2) return unchanged_outcome();
  const SceneObject* target = sources.front();
  // The active object becomes the target if it is among the sources; otherwise the first source in
  // document order does.
  if (snapshot.active_object_id) {
    for (const SceneObject* source : sources) {
      if (source->id == *snapshot.active_object_id) target = source;
    }
  }
  const std::vector<SceneObject>& objects = document.model.objects;
  const auto target_at =
      std::find_if(objects.begin(), objects.end(), [&](const SceneObject& object) { return object.id == target->id; });
  if (target_at == objects.end()) return failed_outcome(EditError{target->id});
  const std::uint64_t target_index = static_cast<std::uint64_t>(target_at - objects.begin());
  if (auto refused = join_refusal(document, sources, *target)) return failed_outcome(*refused);

  IdSet source_ids;
  for (const SceneObject* source : sources) source_ids.insert(source->id);

  SceneObject joined = clone_scene_object(*target);
  // The vertices are baked into the parent's space below, so keeping the target's transform and
  // pivot would apply them a second time.
  joined.transform = Transform{};
  joined.pivot = Vector3{};
  // A parent that is joined too is about to be deleted, so the result becomes a root. The target's
  // own parent then differs from the joined one, and its vertices also go through the world.
  if (joined.parent_id && source_ids.contains(*joined.parent_id)) joined.parent_id.reset();

  // A source under another parent than the joined object's keeps its place
  // in the world: its own transform alone would leave out the parents'.
  std::optional<ParentChain> into;
  if (joined.parent_id) {
    if (auto chain = resolve_parent_chain(objects, *joined.parent_id)) into = std::move(*chain);
  }
  Mesh merged;
  merged.id = new_uuid();
  IdSet vertex_ids, face_ids, edge_ids;
  for (const SceneObject* source : sources) {
    JoinPlacement placement;
    // With the target under P, a source also under P needs just its own transform, while one under
    // Q goes through Q to the world and then into P. If the chain of P cannot be resolved, the
    // source's own transform is used instead.
    if (source->parent_id != joined.parent_id && (into || !joined.parent_id)) {
      if (auto chain = resolve_parent_chain(objects, source->id)) placement = {std::move(*chain), into};
    }
    append_joined_source(*source, placement, merged, vertex_ids, face_ids, edge_ids);
  }
  // Has to follow the loop, when the faces and old edges of all sources are in place with their
  // final ids.
  sync_mesh_edges(merged);
  joined.mesh = std::move(merged);

  // Children of the sources that are not joined themselves would lose their
  // parent: they move under the joined object, keeping their world place.
  std::vector<SceneObject> after = objects;
  // The working copy is brought to the state the join will leave. Adopted children are solved
  // against it, because the joined object has a reset transform that differs from the target's old
  // one.
  std::erase_if(after,
                [&](const SceneObject& object) { return source_ids.contains(object.id) && object.id != target->id; });
  for (SceneObject& object : after) {
    if (object.id == target->id) object = joined;
  }
  std::vector<ObjectHierarchyLinks> links;
  std::vector<ObjectTransformEntry> placements;
  std::vector<Uuid> adopted;
  // An ancestor of the target cannot become its child: that would close a
  // loop. The hierarchy repair leaves such an object without a parent.
  IdSet target_ancestors;
  // Climbs from the target to its root. A parent id seen before ends the walk, so a loop in the
  // links cannot hang it, and so does a parent that is not found.
  for (const SceneObject* at = target; at != nullptr && at->parent_id;) {
    if (!target_ancestors.insert(*at->parent_id).second) break;
    at = find_object(document.model, *at->parent_id);
  }
  for (const SceneObject& object : objects) {
    // If A and B are joined and an unselected C hangs under B, C is picked up here. The target is
    // itself in source_ids, so its own unjoined children pass through as well.
    if (source_ids.contains(object.id) || !object.parent_id || !source_ids.contains(*object.parent_id)) continue;
    if (target_ancestors.contains(object.id)) continue;
    adopted.push_back(object.id);
    SceneObject moved = object;
    moved.parent_id = target->id;
    // The world placement is taken from the old objects and the local one is solved in the working
    // copy. If either step fails, no placement is recorded and the child keeps its present
    // transform.
    const std::optional<Affine3> world = object_world_matrix(objects, object.id);
    std::optional<Transform> local;
    if (world) local = world_transform_to_parent_local(after, moved, *world, object.transform.rotation);
    std::vector<Uuid> children = object.children_ids;  // joined sources are gone
    std::erase_if(children, [&](const Uuid& child) { return source_ids.contains(child); });
    links.push_back(ObjectHierarchyLinks{std::move(children), object.id, target->id});
    if (local) placements.push_back(ObjectTransformEntry{object.id, *local});
  }
  // Replaces the children list cloned from the target. It must be set before the joined object is
  // copied into the creation edit below.
  joined.children_ids = adopted;

  edit::Batch batch;
  std::vector<Uuid> deleted;
  for (const SceneObject* source : sources) deleted.push_back(source->id);
  // The order of the batch matters: the joined object goes by the target's id, so the sources are
  // deleted first; the links need the new object to exist; the transforms are meant for the new
  // parent and come last.
  batch.edits.emplace_back(edit::DeleteObjects{std::move(deleted)});
  const std::optional<Uuid> joined_parent = joined.parent_id;
  batch.edits.emplace_back(edit::CreateObjects{{ObjectInsertion{joined, target_index}}});
  if (!adopted.empty()) {
    links.push_back(ObjectHierarchyLinks{adopted, target->id, joined_parent});
    batch.edits.emplace_back(edit::SetHierarchy{std::move(links)});
    if (!placements.empty()) batch.edits.emplace_back(edit::SetObjectTransforms{std::move(placements)});
  }
  // The id is copied out before the commit, because target points into the object list that the
  // commit changes.
  const Uuid target_id = target->id;
  return commit_and_select(document, std::move(batch), [&] {
    SelectionState selection = fresh_selection(snapshot.mode, IdSet{target_id});
    selection.active_object_id = target_id;
    return selection;
  });
}

EditOutcome mirror_objects(Document& document, std::uint8_t axis, bool world_space) {
  const SelectionState snapshot = clone_selection(document.selection);
  if (snapshot.mode != M::object) return unchanged_outcome();
  const IdSet top_level = top_level_selected_objects(document.model, snapshot);
  // Refused before any mirroring, on the estimate that the visited objects double in size.
  if (auto refused = doubled_objects_refusal(document, top_level)) return failed_outcome(*refused);
  MeshCommandEdit edit = collect_object_meshes(document, top_level, [&](const SceneObject& object) {
    std::optional<Mesh> result = mirror_mesh(mesh_in_world_space_if(object, world_space), axis, kMirrorWeldTolerance);
    // The mesh is stored in object space, so a result mirrored in world space has to be converted
    // back before it goes into the edit.
    if (result && world_space) result = mesh_back_to_object_space(object, std::move(*result));
    return result;
  });
  return commit_mesh_command(document, std::move(edit), [&](const MeshCommandEdit&) {
    SelectionState after = fresh_selection(M::object, top_level);
    // A selected active object stays active; otherwise the first selected object in document order
    // takes over, so the choice does not depend on hash order.
    if (snapshot.active_object_id && snapshot.object_ids.contains(*snapshot.active_object_id)) {
      after.active_object_id = snapshot.active_object_id;
    } else {
      for (const SceneObject& object : document.model.objects) {  // first in document order
        if (snapshot.object_ids.contains(object.id)) {
          after.active_object_id = object.id;
          break;
        }
      }
    }
    return after;
  });
}

EditOutcome rotate_objects_90(Document& document, std::uint8_t axis) {
  const SelectionState snapshot = clone_selection(document.selection);
  if (snapshot.mode != M::object && snapshot.mode != M::scene) return unchanged_outcome();
  std::vector<ObjectTransformEntry> entries = collect_quarter_turn_transforms(
      document.model.objects, top_level_selected_objects(document.model, snapshot), axis);
  if (entries.empty()) return unchanged_outcome();
  // The edit replaces transforms and no meshes, so the current selection is returned as it stands.
  return commit_and_select(document, edit::SetObjectTransforms{std::move(entries)},
                           [&] { return clone_selection(document.selection); });
}

}  // namespace rulka
