#include "rulka/ui/hud/tool_status.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "rulka/ui/widgets/messages.hpp"

namespace rulka::ui {

namespace {

std::string two_decimals(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

double saturated_count(std::size_t count) {
  return static_cast<double>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

ToolStatusTexts format_tool_status(const UiState& ui, const CommandDescriptor& descriptor) {
  const Localizer& l = ui.localizer;
  ToolStatusTexts texts;
  const auto with = [&](const char* id, MessageArguments arguments) { return format_message(l, id, arguments); };
  const ToolRow* row = find_tool_row(ui.document().active_tool);
  if (row != nullptr && row->status != nullptr) {
    texts.status = row->status(ui.tools, ui.document(), l);
  } else
    switch (ui.document().active_tool) {
      case CommandId::align_to_face: texts.status = tr(l, "viewport-status-align-to-face"); break;
      case CommandId::cut:
        texts.status =
            with("viewport-status-cut",
                 {{"count", saturated_count(ui.tools.knife_points ? ui.tools.knife_points->points.size() : 0)}});
        break;
      case CommandId::lathe: {
        const Vector2 cursor = ui.tools.lathe.hover_point.value_or(Vector2{0.0f, 0.0f});
        texts.status = with("viewport-status-lathe", {{"count", saturated_count(ui.tools.lathe.points.size())},
                                                      {"radius", two_decimals(cursor.x)},
                                                      {"height", two_decimals(cursor.y)}});
        break;
      }
      default:
        texts.status = tr_or_fallback(l, format_action_description_key(descriptor), descriptor.description);
        break;
    }
  texts.tool_chip = tr_or_fallback(l, format_action_title_key(descriptor), descriptor.label);
  texts.snap_chip = tr(l, "viewport-info-snap") + " 1/" + std::to_string(ui.tools.grid_subdivisions);
  texts.gizmo_chip = tr(l, ui.view.gizmo_visible ? "viewport-gizmo-compact" : "viewport-gizmo-off-compact");
  constexpr const char* kAxes[4] = {"transform-axis-world", "transform-axis-local", "transform-axis-selection",
                                    "transform-axis-view"};
  const auto axis = static_cast<std::size_t>(ui.view.transform_axis);
  texts.axis_chip = tr(l, kAxes[axis < 4 ? axis : 0]);
  return texts;
}

}  // namespace rulka::ui
