#pragma once
// What the renderer previews of the Lathe tool: its profile points with its
// segments, caps and profile subdivisions, while the tool works in object
// mode. The shell hands it to the renderer after the frame's pointer work,
// so points placed this frame are in it.
#include <optional>

#include "rulka/render/overlay/lathe_preview.hpp"

namespace rulka::ui {

struct UiState;

// None outside the Lathe in object mode, which clears the preview.
std::optional<render::LathePreviewRequest> lathe_preview_request(const UiState& ui);

}  // namespace rulka::ui
