/*
 * Reads current values out of the model in the form of edit entries. Taken before an edit is
 * applied, a snapshot of the objects it names holds what is needed to reverse it. Most functions
 * pass a small lambda to one shared fold; deletions save whole objects with their positions, and
 * reparenting works out new links for the whole model. The model itself is never changed here.
 */
#include "rulka/core/edit/snapshots.hpp"

#include <algorithm>

#include "edit/edit_internal.hpp"
#include "rulka/core/geometry/affine.hpp"

namespace rulka {
namespace {

// One output entry per input entry, from the entry's object as it is now.
template <class Entry, class Snapshot>
auto fold_snapshots(const ProjectModel& model, std::span<const Entry> entries, Snapshot snapshot)
    -> std::expected<std::vector<decltype(snapshot(std::declval<const SceneObject&>(), entries[0]))>, EditError> {
  using Out = decltype(snapshot(std::declval<const SceneObject&>(), entries[0]));
  auto positions = edit_detail::locate_objects<Entry>(model.objects, entries);
  // A failed lookup ends the call before any snapshot is made, so the caller gets every entry or
  // none.
  if (!positions) return std::unexpected(positions.error());
  std::vector<Out> out;
  out.reserve(entries.size());
  // Position i belongs to entry i, so the output keeps the input's order, and an object named
  // twice is captured twice.
  for (std::size_t i = 0; i < entries.size(); ++i) out.push_back(snapshot(model.objects[(*positions)[i]], entries[i]));
  return out;
}

}  // namespace

std::expected<std::vector<ObjectMeshEntry>, EditError> snapshot_object_meshes(
    const ProjectModel& model, std::span<const ObjectMeshEntry> entries) {
  return fold_snapshots(model, entries, [](const SceneObject& o, const ObjectMeshEntry& e) {
    return ObjectMeshEntry{o.mesh, e.object_id};
  });
}

std::expected<std::vector<ObjectMeshPlacement>, EditError> snapshot_meshes_and_transforms(
    const ProjectModel& model, std::span<const ObjectMeshPlacement> entries) {
  return fold_snapshots(model, entries, [](const SceneObject& o, const ObjectMeshPlacement& e) {
    return ObjectMeshPlacement{o.mesh, e.object_id, o.transform, o.pivot};
  });
}

std::expected<std::vector<HiddenFacesEntry>, EditError> snapshot_hidden_faces(
    const ProjectModel& model, std::span<const HiddenFacesEntry> entries) {
  return fold_snapshots(model, entries, [](const SceneObject& o, const HiddenFacesEntry& e) {
    return HiddenFacesEntry{o.hidden_face_ids, e.object_id};
  });
}

std::expected<std::vector<ObjectUvState>, EditError> snapshot_object_uv(const ProjectModel& model,
                                                                        std::span<const ObjectUvState> entries) {
  return fold_snapshots(model, entries, [](const SceneObject& o, const ObjectUvState& e) {
    return ObjectUvState{o.mesh, o.uv_workspace, e.object_id};
  });
}

std::expected<std::vector<ObjectInsertion>, EditError> snapshot_deleted_objects(const ProjectModel& model,
                                                                                std::span<const Uuid> object_ids) {
  const edit_detail::FirstIndexById<SceneObject> index(model.objects, object_ids.size());
  IdSet seen;
  seen.reserve(object_ids.size());
  std::vector<ObjectInsertion> out;
  out.reserve(object_ids.size());
  for (const Uuid& id : object_ids) {
    const auto position = index.find(id);
    if (!position) return std::unexpected(EditError{id});
    // A repeated id is saved once, or undoing the deletion would insert the object twice: ids A,
    // B, A give two insertions.
    if (!seen.insert(id).second) continue;
    // The position is the one in the full list, before anything is deleted, and the output follows
    // the order of the ids: C, A out of objects A, B, C gives positions 2, then 0.
    out.push_back(ObjectInsertion{model.objects[*position], static_cast<std::uint64_t>(*position)});
  }
  return out;
}

// Converts the position carried by each entry, not the one stored in the mesh, so the vertex id is
// not looked up and need not exist.
std::expected<std::vector<Vector3>, EditError> vertex_entry_world_positions(
    const ProjectModel& model, std::span<const VertexPositionEntry> entries) {
  return fold_snapshots(model, entries, [](const SceneObject& o, const VertexPositionEntry& e) {
    return local_to_parent_point(o.transform, o.pivot, e.position);
  });
}

// Returns links for every object in model order, including those the move does not affect. The
// moved object is dropped from whichever child list holds it and appended under the new parent, so
// moving a to the parent it already has turns children a, b, c into b, c, a. Without a new parent
// it ends up in no child list and with no parent.
std::vector<ObjectHierarchyLinks> reparent_hierarchy_entries(const ProjectModel& model, const Uuid& moved,
                                                             const std::optional<Uuid>& new_parent) {
  std::vector<ObjectHierarchyLinks> out;
  out.reserve(model.objects.size());
  for (const SceneObject& object : model.objects) {
    ObjectHierarchyLinks links;
    links.children_ids.reserve(object.children_ids.size() + 1);
    std::copy_if(object.children_ids.begin(), object.children_ids.end(), std::back_inserter(links.children_ids),
                 [&](const Uuid& child) { return child != moved; });
    if (new_parent && *new_parent == object.id) links.children_ids.push_back(moved);
    links.object_id = object.id;
    links.parent_id = object.id == moved ? new_parent : object.parent_id;
    out.push_back(std::move(links));
  }
  return out;
}

}  // namespace rulka
