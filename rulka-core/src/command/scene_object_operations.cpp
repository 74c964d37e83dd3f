#include "rulka/core/command/scene_object_operations.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rulka/core/animation/track_upkeep.hpp"
#include "rulka/core/edit/snapshots.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

const SceneObject* find_first(const Document& document, const Uuid& id) { return find_object(document.model, id); }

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
  const std::vector<SceneObject>& before = document.model.objects;
  const std::vector<SceneObject>& after = scratch.model.objects;
  edit::SetHierarchy links;
  edit::SetObjectTransforms transforms;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    const SceneObject& was = before[i];
    const SceneObject& now = after[i];
    if (was.parent_id != now.parent_id || was.children_ids != now.children_ids) {
      links.entries.push_back(ObjectHierarchyLinks{now.children_ids, now.id, now.parent_id});
    }
    if (was.transform != now.transform) transforms.entries.push_back(ObjectTransformEntry{now.id, now.transform});
  }
  if (links.entries.empty()) return Committed{false};
  edit::Batch batch;
  batch.edits.emplace_back(std::move(links));
  if (!transforms.entries.empty()) batch.edits.emplace_back(std::move(transforms));
  return commit_standalone_edit(document, std::move(batch));
}

}  // namespace rulka
