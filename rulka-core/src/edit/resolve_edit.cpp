/*
 * Decides what becomes of an edit while an animation cursor is set. Without a cursor, or for edits
 * other than object transforms, the edit goes on to be committed as it came. Transforms are either
 * staged as overrides beside the model or turned into keys on a copy of the animation library,
 * which is committed in their place. All ids are looked up first, so an unknown object changes
 * nothing.
 */
#include "rulka/core/edit/resolve_edit.hpp"

#include <span>
#include <vector>

#include "mesh/id_index.hpp"
#include "rulka/core/animation/animation_editing.hpp"

namespace rulka {

EditResolution resolve_edit(Document& document, DocumentEdit edit) {
  if (!document.animation_cursor) return {EditResolution::Commit{std::move(edit)}};

  // `entries` views either `single` or the list inside `edit`, so `edit` must not be moved from
  // while the entries are still read.
  std::vector<ObjectTransformEntry> single;
  std::span<const ObjectTransformEntry> entries;
  if (const auto* one = edit.get_if<edit::SetObjectTransform>()) {
    single.push_back(ObjectTransformEntry{one->object_id, one->transform});
    entries = single;
  } else if (const auto* many = edit.get_if<edit::SetObjectTransforms>()) {
    entries = many->entries;
  } else {
    return {EditResolution::Commit{std::move(edit)}};
  }

  {
    const edit_detail::FirstIndexById<SceneObject> index(document.model.objects, entries.size());
    for (const ObjectTransformEntry& entry : entries) {
      if (!index.find(entry.object_id)) return {EditResolution::MissingObject{entry.object_id}};
    }
  }

  const AnimationCursor& cursor = *document.animation_cursor;
  if (!cursor.auto_key) {
    // Staged on a copy, so that running out of memory stages nothing.
    IdMap<Transform> staged = document.transform_overrides;
    for (const ObjectTransformEntry& entry : entries) staged.insert_or_assign(entry.object_id, entry.transform);
    document.transform_overrides = std::move(staged);
    ++document.revision;
    return {EditResolution::Staged{}};
  }

  AnimationLibrary library = document.model.animation;
  TransformAnimationClip* clip = nullptr;
  for (TransformAnimationClip& candidate : library.clips) {
    if (candidate.id == cursor.clip_id) {
      clip = &candidate;
      break;
    }
  }
  // Without the cursor's clip there is nothing to key: the transforms are committed as a plain
  // edit.
  if (clip == nullptr) return {EditResolution::Commit{std::move(edit)}};

  const std::optional<Uuid> primary = selection_primary_object_id(document.selection);
  std::optional<IdSet> pending;
  for (const ObjectTransformEntry& entry : entries) {
    IdSet keys = key_object_transform(*clip, entry.object_id, cursor.frame, entry.transform, cursor.key_interpolation);
    // Only the primary object's keys become the pending selection; if it is listed twice, the
    // later entry's keys win.
    if (primary && *primary == entry.object_id) pending = std::move(keys);
  }
  // The document changes once the keys are made.
  if (pending) document.pending_key_selection = std::move(pending);
  document.transform_overrides.clear();
  return {EditResolution::Commit{DocumentEdit(edit::SetAnimation{std::move(library)})}};
}

}  // namespace rulka
