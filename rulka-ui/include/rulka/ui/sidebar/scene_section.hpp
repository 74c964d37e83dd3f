#pragma once
// The scene section of the right sidebar: heading, node inspector (for
// objects that are neither camera nor light) and the outliner in its own
// scroll area. Inert while the timeline plays.
#include <optional>

#include "rulka/base/uuid.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

// The object the outliner selected by a click this frame.
std::optional<Uuid> show_scene_section(UiState& ui);

}  // namespace rulka::ui
