/*
 * Implements outliner edits on a document: deleting an object with its descendants, renaming, and
 * changing the parent, along with the white space trimming that names go through. Each edit first
 * checks its input against the current model, then gathers its changes and hands them to a single
 * commit. Requests that would change nothing return an uncommitted result, while ids that cannot
 * be found come back as errors.
 */
#include "rulka/core/scene/scene_object_operations.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rulka/core/animation/track_upkeep.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/edit/snapshots.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point encoded by exactly `bytes`, or none when they are not one
// well-formed UTF-8 sequence.
std::optional<char32_t> decode_one(std::string_view bytes) {
  // The bytes must not be empty, because the first one is read unconditionally; both trimming
  // loops guarantee that.
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::size_t n = bytes.size();
  if (n == 1) return b(0) < 0x80 ? std::optional<char32_t>(b(0)) : std::nullopt;
  std::size_t expected = 0;
  char32_t c = 0;
  if ((b(0) & 0xE0) == 0xC0) {
    expected = 2;
    c = b(0) & 0x1F;
  } else if ((b(0) & 0xF0) == 0xE0) {
    expected = 3;
    c = b(0) & 0x0F;
  } else if ((b(0) & 0xF8) == 0xF0) {
    expected = 4;
    c = b(0) & 0x07;
  }
  // A lead byte that matched no pattern leaves expected at 0, which never equals n here, so it is
  // refused too.
  if (expected != n) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 80 83 goes from 0x02 to 0x80 to 0x2003, which is a
    // white space character.
    c = (c << 6) | (b(i) & 0x3F);
  }
  return c;
}

std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // A byte that cannot start a sequence counts as one, so the decoder then rejects it and trimming
  // stops there.
  return 1;
}

const SceneObject* find_first(const Document& document, const Uuid& id) { return find_object(document.model, id); }

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    // The text may end in the middle of a sequence; clamping keeps substr and the removal within
    // it.
    const std::size_t n = std::min(sequence_length(static_cast<std::uint8_t>(text.front())), text.size());
    const auto c = decode_one(text.substr(0, n));
    if (!c || !is_white_space(*c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // The last sequence starts at the last byte that is not a continuation
    // byte, at most four bytes back.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const auto c = decode_one(text.substr(start));
    if (!c || !is_white_space(*c)) break;
    text.remove_suffix(text.size() - start);
  }
  // The result is a view into the caller's text and is valid only as long as that text.
  return text;
}

std::string make_unique_name(const std::string& base, std::unordered_set<std::string>& taken) {
  return unique_name_in_set(taken, base);
}

CommitResult delete_outliner_objects(Document& document, const Uuid& object_id) {
  if (find_first(document, object_id) == nullptr) return std::unexpected(EditError{object_id});

  // The visited set ends the walk even when children lists loop.
  IdSet doomed{object_id};
  std::vector<Uuid> stack{object_id};
  while (!stack.empty()) {
    const Uuid id = stack.back();
    stack.pop_back();
    const SceneObject* object = find_first(document, id);
    // A children list may name an id with no object; it stays in the doomed set, so its animation
    // tracks are removed too.
    if (object == nullptr) continue;
    for (const Uuid& child : object->children_ids) {
      if (doomed.insert(child).second) stack.push_back(child);
    }
  }

  edit::DeleteObjects deletion;
  // Going through the model yields the ids in document order rather than in the order of the walk.
  for (const SceneObject& object : document.model.objects) {
    if (doomed.contains(object.id)) deletion.object_ids.push_back(object.id);
  }

  AnimationLibrary pruned{document.model.animation.schema_version, document.model.animation.clips};
  for (TransformAnimationClip& clip : pruned.clips) remove_tracks_of_objects(clip, doomed);
  // The animation edit is added only when pruning changed a clip. Otherwise the deletion is
  // committed alone.
  if (pruned.clips == document.model.animation.clips) return commit_standalone_edit(document, std::move(deletion));

  edit::Batch batch;
  batch.edits.emplace_back(std::move(deletion));
  batch.edits.emplace_back(edit::SetAnimation{std::move(pruned)});
  return commit_standalone_edit(document, std::move(batch));
}

CommitResult rename_object(Document& document, const Uuid& object_id, std::string_view name) {
  const std::string_view trimmed = trim_unicode_white_space(name);
  // The blank check comes before the lookup, so a blank name for an unknown id is a quiet no-op,
  // not an error.
  if (trimmed.empty()) return Committed{false};
  const SceneObject* object = find_first(document, object_id);
  if (object == nullptr) return std::unexpected(EditError{object_id});
  if (object->name == trimmed) return Committed{false};
  return commit_standalone_edit(document, edit::RenameObject{std::string(trimmed), object_id});
}

// Moves an object under another parent, or to the root when there is none, while keeping it where
// it is in the world. The world matrix is taken under the old parent and then expressed relative
// to the new one.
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
      // Putting A under its own grandchild C climbs from C through B to A and stops here, before a
      // loop can form.
      if (*at == object_id || !visited.insert(*at).second) return Committed{false};
      const SceneObject* ancestor = find_first(document, *at);
      if (ancestor == nullptr) return std::unexpected(EditError{*at});
      at = ancestor->parent_id;
    }
  }

  const auto world = object_world_matrix(objects, object_id);
  if (!world) return Committed{false};
  // Only a copy gets the new parent, so the document stays untouched until the commit and an early
  // return leaves nothing to undo.
  SceneObject moved = *child;
  moved.parent_id = parent;
  // The current rotation goes along as the reference for turning the matrix back into Euler
  // angles.
  const auto local = world_transform_to_parent_local(objects, moved, *world, child->transform.rotation);
  if (!local) return Committed{false};

  // Both edits share one batch, since the new parent without the new transform would make the
  // object jump.
  edit::Batch batch;
  batch.edits.emplace_back(edit::SetHierarchy{reparent_hierarchy_entries(document.model, object_id, parent)});
  batch.edits.emplace_back(edit::SetObjectTransform{object_id, *local});
  return commit_standalone_edit(document, std::move(batch));
}

}  // namespace rulka
