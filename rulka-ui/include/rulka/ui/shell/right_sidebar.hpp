#pragma once
// The right sidebar's host: draws the page the frame picked. Until the
// sidebar panels land, the action pages list the available commands as
// buttons with the active tool's apply and done buttons; the other pages
// are empty.
#include <optional>

#include "rulka/base/uuid.hpp"
#include "rulka/ui/base/motion.hpp"

namespace rulka::ui {

struct UiState;

// `sidebar_flag`: written for the central panel of the same frame (true
// while the pointer is over the sidebar). Returns the object the scene
// section selected this frame.
std::optional<Uuid> show_right_sidebar(const TransitionFrame<SidebarKey>& frame, UiState& ui, bool& sidebar_flag);

}  // namespace rulka::ui
