#include "rulka/core/command/scene_object_operations.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "rulka/core/animation/track_upkeep.hpp"
#include "rulka/core/edit/snapshots.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

const SceneObject* find_first(const Document& document, const Uuid& id) { return find_object(document.model, id); }

// The links and transforms of `after`'s first objects that differ from
// `before`'s, as edits (the hierarchy first); ids in `dropped` are left out
// of the links, as objects about to go.
void append_changed_links(const std::vector<SceneObject>& before, const std::vector<SceneObject>& after,
                          const IdSet& dropped, edit::Batch& batch) {
  edit::SetHierarchy links;
  edit::SetObjectTransforms transforms;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    const SceneObject& was = before[i];
    const SceneObject& now = after[i];
    if (dropped.contains(now.id)) continue;
    if (was.parent_id != now.parent_id || was.children_ids != now.children_ids) {
      std::vector<Uuid> children = now.children_ids;
      std::erase_if(children, [&](const Uuid& id) { return dropped.contains(id); });
      links.entries.push_back(ObjectHierarchyLinks{std::move(children), now.id, now.parent_id});
    }
    if (was.transform != now.transform) transforms.entries.push_back(ObjectTransformEntry{now.id, now.transform});
  }
  if (!links.entries.empty()) batch.edits.emplace_back(std::move(links));
  if (!transforms.entries.empty()) batch.edits.emplace_back(std::move(transforms));
}

// Whether an ancestor of the object is in `listed` (a loop ends the walk).
bool has_listed_ancestor(const Document& document, const SceneObject& object, const IdSet& listed) {
  IdSet visited{object.id};
  for (std::optional<Uuid> at = object.parent_id; at && visited.insert(*at).second;) {
    if (listed.contains(*at)) return true;
    const SceneObject* ancestor = find_first(document, *at);
    if (ancestor == nullptr) return false;
    at = ancestor->parent_id;
  }
  return false;
}

}  // namespace

CommitResult delete_outliner_objects(Document& document, const Uuid& object_id) {
  if (find_first(document, object_id) == nullptr) return std::unexpected(EditError{object_id});

  // The visited set ends the walk even when children lists loop.
  IdSet doomed{object_id};
  std::vector<Uuid> stack{object_id};
  while (!stack.empty()) {
    const Uuid id = stack.back();
    stack.pop_back();
    const SceneObject* object = find_first(document, id);
    if (object == nullptr) continue;
    for (const Uuid& child : object->children_ids) {
      if (doomed.insert(child).second) stack.push_back(child);
    }
  }

  edit::DeleteObjects deletion;
  for (const SceneObject& object : document.model.objects) {
    if (doomed.contains(object.id)) deletion.object_ids.push_back(object.id);
  }

  AnimationLibrary pruned{document.model.animation.schema_version, document.model.animation.clips};
  for (TransformAnimationClip& clip : pruned.clips) remove_tracks_of_objects(clip, doomed);
  if (pruned.clips == document.model.animation.clips) return commit_standalone_edit(document, std::move(deletion));

  edit::Batch batch;
  batch.edits.emplace_back(std::move(deletion));
  batch.edits.emplace_back(edit::SetAnimation{std::move(pruned)});
  return commit_standalone_edit(document, std::move(batch));
}

CommitResult rename_object(Document& document, const Uuid& object_id, std::string_view name) {
  const std::string_view trimmed = trim_unicode_white_space(name);
  if (trimmed.empty()) return Committed{false};
  const SceneObject* object = find_first(document, object_id);
  if (object == nullptr) return std::unexpected(EditError{object_id});
  if (object->name == trimmed) return Committed{false};
  return commit_standalone_edit(document, edit::RenameObject{std::string(trimmed), object_id});
}

CommitResult set_object_parent(Document& document, const Uuid& object_id, const std::optional<Uuid>& parent) {
  const std::vector<SceneObject>& objects = document.model.objects;
  const SceneObject* child = find_first(document, object_id);
  if (child == nullptr) return std::unexpected(EditError{object_id});
  if (child->parent_id == parent) return Committed{false};

  if (parent) {
    // Refuse the child itself, its descendants and an existing loop above the
    // requested parent; a missing link on the way up is an error.
    IdSet visited;
    std::optional<Uuid> at = parent;
    while (at) {
      if (*at == object_id || !visited.insert(*at).second) return Committed{false};
      const SceneObject* ancestor = find_first(document, *at);
      if (ancestor == nullptr) return std::unexpected(EditError{*at});
      at = ancestor->parent_id;
    }
  }

  const auto world = object_world_matrix(objects, object_id);
  if (!world) return Committed{false};
  SceneObject moved = *child;
  moved.parent_id = parent;
  const auto local = world_transform_to_parent_local(objects, moved, *world, child->transform.rotation);
  if (!local) return Committed{false};

  edit::Batch batch;
  batch.edits.emplace_back(edit::SetHierarchy{reparent_hierarchy_entries(document.model, object_id, parent)});
  batch.edits.emplace_back(edit::SetObjectTransform{object_id, *local});
  return commit_standalone_edit(document, std::move(batch));
}

CommitResult set_objects_parent(Document& document, std::span<const Uuid> object_ids,
                                const std::optional<Uuid>& parent) {
  // Each move is placed by the hierarchy the moves before it left, so they
  // are made on a scratch copy, and the links and transforms that differ
  // are committed together.
  Document scratch = create_editor(document.model);
  for (const Uuid& id : object_ids) {
    if (const CommitResult moved = set_object_parent(scratch, id, parent); !moved) return moved;
  }
  edit::Batch batch;
  append_changed_links(document.model.objects, scratch.model.objects, {}, batch);
  if (batch.edits.empty()) return Committed{false};
  return commit_standalone_edit(document, std::move(batch));
}

bool is_empty_object(const SceneObject& object) {
  const bool node = object.components && (object.components->camera || object.components->light);
  return !node && object.mesh.vertices.empty() && object.mesh.faces.empty();
}

CommitResult group_objects(Document& document, std::span<const Uuid> object_ids, const Uuid& group_id,
                           const std::string& name) {
  const std::vector<SceneObject>& objects = document.model.objects;
  for (const Uuid& id : object_ids) {
    if (find_first(document, id) == nullptr) return std::unexpected(EditError{id});
  }
  if (find_first(document, group_id) != nullptr) return std::unexpected(EditError{group_id});

  // The listed objects in document order, each once, without those that
  // move with a listed ancestor.
  const IdSet listed(object_ids.begin(), object_ids.end());
  std::vector<const SceneObject*> gathered;
  IdSet seen;
  for (const SceneObject& object : objects) {
    if (!listed.contains(object.id) || !seen.insert(object.id).second) continue;
    if (!has_listed_ancestor(document, object, listed)) gathered.push_back(&object);
  }
  if (gathered.empty()) return Committed{false};

  Vector3 centre{};
  std::size_t placed = 0;
  for (const SceneObject* object : gathered) {
    if (const auto pivot = object_pivot_world_position(objects, object->id)) {
      centre = centre + *pivot;
      ++placed;
    }
  }
  if (placed != 0) centre = centre * (1.0f / static_cast<float>(placed));
  std::optional<Uuid> shared_parent = gathered.front()->parent_id;
  for (const SceneObject* object : gathered) {
    if (object->parent_id != shared_parent) shared_parent.reset();
  }

  SceneObject group;
  std::unordered_set<std::string> taken;
  for (const SceneObject& object : objects) taken.insert(object.name);
  group.name = make_unique_name(name, taken);
  group.id = group_id;
  group.layer_id = gathered.front()->layer_id;
  group.transform.position = centre;
  group.mesh = new_empty_mesh();
  group.uv_workspace = new_uv_workspace(group.mesh);
  // A scene node without camera or light, as an added Empty: the viewport
  // draws it as a small cross that a click selects.
  group.components = SceneComponents{};
  // Under a shared parent the group only moves, never turns or scales
  // (a parent scaled unevenly would shear it): the children's places
  // relative to it stay plain moves, scales and turns.
  const auto local_centre =
      shared_parent ? object_local_position_of_world_point(objects, *shared_parent, centre) : std::nullopt;
  if (local_centre) {
    group.parent_id = shared_parent;
    group.transform.position = *local_centre;
  }

  // Placed on a scratch copy, where each move sees the ones before it.
  Document scratch = create_editor(document.model);
  scratch.model.objects.push_back(std::move(group));
  if (local_centre) {
    for (SceneObject& object : scratch.model.objects) {
      if (object.id == *shared_parent) object.children_ids.push_back(group_id);
    }
  }
  for (const SceneObject* object : gathered) (void)set_object_parent(scratch, object->id, group_id);
  const SceneObject& made = scratch.model.objects.back();
  if (made.children_ids.empty()) return Committed{false};

  edit::Batch batch;
  batch.edits.emplace_back(edit::CreateObjects{{ObjectInsertion{made, objects.size()}}});
  append_changed_links(objects, scratch.model.objects, {}, batch);
  // The group's own links, set again once every child names it.
  for (DocumentEdit& edit : batch.edits) {
    if (auto* links = std::get_if<edit::SetHierarchy>(&edit.value)) {
      links->entries.push_back(ObjectHierarchyLinks{made.children_ids, made.id, made.parent_id});
    }
  }
  return commit_standalone_edit(document, std::move(batch));
}

CommitResult ungroup_objects(Document& document, std::span<const Uuid> object_ids) {
  for (const Uuid& id : object_ids) {
    if (find_first(document, id) == nullptr) return std::unexpected(EditError{id});
  }
  // Each group's children go to the parent it has on the scratch copy by
  // then, so nested groups listed together both dissolve.
  Document scratch = create_editor(document.model);
  IdSet removed;
  for (const Uuid& id : object_ids) {
    const SceneObject* group = find_first(scratch, id);
    if (!is_empty_object(*group) || removed.contains(id)) continue;
    const std::vector<Uuid> children = group->children_ids;
    const std::optional<Uuid> parent = group->parent_id;
    for (const Uuid& child : children) (void)set_object_parent(scratch, child, parent);
    if (find_first(scratch, id)->children_ids.empty()) removed.insert(id);
  }
  if (removed.empty()) return Committed{false};

  edit::Batch batch;
  append_changed_links(document.model.objects, scratch.model.objects, removed, batch);
  edit::DeleteObjects deletion;
  for (const SceneObject& object : document.model.objects) {
    if (removed.contains(object.id)) deletion.object_ids.push_back(object.id);
  }
  batch.edits.emplace_back(std::move(deletion));
  AnimationLibrary pruned{document.model.animation.schema_version, document.model.animation.clips};
  for (TransformAnimationClip& clip : pruned.clips) remove_tracks_of_objects(clip, removed);
  if (pruned.clips != document.model.animation.clips) batch.edits.emplace_back(edit::SetAnimation{std::move(pruned)});
  return commit_standalone_edit(document, std::move(batch));
}

}  // namespace rulka
