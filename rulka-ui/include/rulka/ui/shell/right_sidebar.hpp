#pragma once
// The right sidebar's host: draws the page the frame picked. The actions
// pages (full, names, icons) with their layout switch and the active tool's
// footer, the library, the scene section, the UV editor and the paint
// section under its header.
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
