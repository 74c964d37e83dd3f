#pragma once
// The scene posed at the timeline's frame, drawn by the shell in place of the
// document while the timeline is open on a clip. The document never changes:
// the pose lives in one copy of the project model, kept in the tool preview
// cache under a key of its own (tool 0, flags 250, a content hash of the
// pose, the revision and the selection). A still frame hands out the same
// copy; a new frame, another clip, an edit or a selection change builds one
// new copy.
#include <cstdint>
#include <memory>
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/transform.hpp"
#include "rulka/ui/state/frame_records.hpp"

namespace rulka::ui {

struct UiState;

// The key flags that mark a cached pose, apart from every tool preview.
inline constexpr std::uint8_t pose_preview_flags = 250;

// The posed copy for this frame, built only when its key changed; null while
// the timeline is closed or has no target clip.
std::shared_ptr<const ProjectModel> update_pose_preview(UiState& ui);

// The frame's posed scene for the shell, or none (see update_pose_preview).
std::optional<PreviewScene> timeline_preview_scene(UiState& ui);

}  // namespace rulka::ui
