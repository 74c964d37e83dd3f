#include "tools/flatten/flatten.hpp"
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

}  // namespace rulka::ui
