#pragma once
// Committing a downloaded library project merged into the document: one
// standalone undo step ("Merge Project"), or nothing when the merge would
// leave the scene content as it is.
#include <cstddef>
#include <optional>
#include <span>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/scene/library_import.hpp"

namespace rulka {

// Whether the first `count` entries of both lists are pairwise equal (every
// field; floats compare numerically, so a NaN never equals anything). Both
// lists must hold at least `count` entries.
bool scene_layers_equal(std::span<const SceneLayer> a, std::span<const SceneLayer> b, std::size_t count);
bool animation_clips_equal(std::span<const TransformAnimationClip> a, std::span<const TransformAnimationClip> b,
                           std::size_t count);

// Builds the merge (merge_library_project); a merge that selects no object
// keeps the current selection. Commits it standalone when it changes the
// scene content; otherwise returns unchanged without an undo step.
[[nodiscard]] CommitResult commit_library_merge(Document& document, const ProjectModel& downloaded,
                                                const std::optional<Uuid>& active_object,
                                                const LibraryFallbackNames& names);

}  // namespace rulka
