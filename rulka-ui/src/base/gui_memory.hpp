#pragma once
// Per-context memory of the interface beside ImGui's own: the published help
// state, the animation switch and the interface fonts. ImGui 1.86 has no
// context-wide storage, so entries are keyed by context and dropped by a
// shutdown hook when the context is destroyed.
#include <optional>

#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/base/help_targets.hpp"

struct ImGuiContext;

namespace rulka::ui::internal {

struct GuiMemory {
  std::optional<HelpState> help;
  std::optional<bool> animations_enabled;
  std::optional<UiFonts> fonts;
  std::optional<double> repaint_after;  // seconds
};

// The context's memory, created empty on first use.
GuiMemory& gui_memory(ImGuiContext& context);
// The memory when it exists; never creates it.
const GuiMemory* find_gui_memory(ImGuiContext& context);

}  // namespace rulka::ui::internal
