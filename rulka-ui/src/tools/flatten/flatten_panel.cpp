#include "tools/flatten/flatten.hpp"

#include <utility>

#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_flatten_options(ToolOptions& tools, const ToolPanelInputs& in) {
  caption_row(in.localizer, "flatten-mode");
  if (const auto mode = chip_row<FlattenMode>(
          in.localizer, "flatten-mode", {"flatten-angle", "axis-x", "axis-y", "axis-z"}, tools.flatten.mode,
          {"flatten-angle-help", "flatten-x-help", "flatten-y-help", "flatten-z-help"})) {
    tools.flatten.mode = *mode;
  }
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

// Flatten keeps no preview flag: while it is the tool, the selection shows
// flattened in the chosen mode.
ToolPreviewRow flatten_preview_row(const ToolOptions& tools, const Document&) {
  const std::uint8_t mode = std::to_underlying(tools.flatten.mode);
  return {true, mode, {static_cast<float>(mode)}};
}

std::optional<ToolPreview> flatten_preview(const ToolOptions& tools, const Document& document, const ToolPreviewRow&) {
  return preview_flatten(document, tools.flatten.mode);
}

}  // namespace rulka::ui
