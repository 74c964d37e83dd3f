#pragma once
// The viewport info's status line and its four chips: what the active tool
// will do with its current value, the tool's name, the grid snap, whether the
// gizmo is on and the transform axis space. Rebuilt every frame, nothing kept.
#include <string>

#include "rulka/core/command/command_table.hpp"

namespace rulka::ui {

struct UiState;

struct ToolStatusTexts {
  std::string status;
  std::string tool_chip;
  std::string snap_chip;
  std::string gizmo_chip;
  std::string axis_chip;
};

ToolStatusTexts format_tool_status(const UiState& ui, const CommandDescriptor& descriptor);

}  // namespace rulka::ui
