/*
 * Merges a downloaded project into the open document as one standalone edit. The size limits are
 * checked first, then the merged content is built and compared with the current scene, and only a
 * real difference is committed.
 */
#include "rulka/core/command/library_merge.hpp"

#include <algorithm>
#include <utility>

#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/document/scene_content.hpp"

namespace rulka {
namespace {

template <class T>
bool same_lists(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

// Compares the first `count` layers only. Both spans must hold at least that many, as nothing here
// checks their lengths.
bool scene_layers_equal(std::span<const SceneLayer> a, std::span<const SceneLayer> b, std::size_t count) {
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin());
}

bool animation_clips_equal(std::span<const TransformAnimationClip> a, std::span<const TransformAnimationClip> b,
                           std::size_t count) {
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin());
}

namespace {

bool merge_changes_scene(const ProjectModel& model, const edit::MergeProject& merge) {
  const SceneContent& next = merge.content;
  if (!same_lists(model.objects, next.objects)) return true;
  if (!same_lists(model.materials, next.materials)) return true;
  // The sizes are compared first, because scene_layers_equal would otherwise read past the end of
  // a shorter list.
  if (model.layers.size() != next.layers.size() ||
      !scene_layers_equal(model.layers, next.layers, model.layers.size())) {
    return true;
  }
  if (model.animation.schema_version != next.animation.schema_version) return true;
  const auto& clips = model.animation.clips;
  return clips.size() != next.animation.clips.size() ||
         !animation_clips_equal(clips, next.animation.clips, clips.size());
}

}  // namespace

CommitResult commit_library_merge(Document& document, const ProjectModel& downloaded,
                                  const std::optional<Uuid>& active_object, const LibraryFallbackNames& names) {
  // The downloaded objects join the document's.
  if (auto refused = refusal_beyond_limits(document, {}, model_size(downloaded))) {
    return std::unexpected(EditError{refused->limit});
  }
  edit::MergeProject merge = merge_library_project(document, downloaded, active_object, names);
  // A merge that selects nothing keeps the current selection instead of clearing it.
  if (merge.selection.object_ids.empty()) merge.selection = clone_selection(document.selection);
  // Only objects, materials, layers and animation are compared. If they all match, nothing is
  // committed, so a selection that differs in the merge is not applied either.
  if (!merge_changes_scene(document.model, merge)) return Committed{false};
  return commit_standalone_edit(document, std::move(merge));
}

}  // namespace rulka
