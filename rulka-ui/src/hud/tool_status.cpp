/*
 * Builds the texts that describe the active tool: a status sentence, the tool's title, and chips
 * for the snap step, the gizmo and the axis space. The status comes from the tool's table row
 * where it has one, the rest from the localizer and the view state.
 */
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

ToolStatusTexts format_tool_status(const UiState& ui, const CommandDescriptor& descriptor) {
  const Localizer& l = ui.localizer;
  ToolStatusTexts texts;
  const ToolRow* row = find_tool_row(ui.document().active_tool);
  // A tool without a row, or whose row has no status function, shows the command's description.
  texts.status = row != nullptr && row->status != nullptr
                     ? row->status(ui.tools, ui.document(), l)
                     : tr_or_fallback(l, format_action_description_key(descriptor), descriptor.description);
  texts.tool_chip = tr_or_fallback(l, format_action_title_key(descriptor), descriptor.label);
  texts.snap_chip = tr(l, "viewport-info-snap") + " 1/" + std::to_string(ui.tools.grid_subdivisions);
  texts.gizmo_chip = tr(l, ui.view.gizmo_visible ? "viewport-gizmo-compact" : "viewport-gizmo-off-compact");
  constexpr const char* kAxes[4] = {"transform-axis-world", "transform-axis-local", "transform-axis-selection",
                                    "transform-axis-view"};
  const auto axis = static_cast<std::size_t>(ui.view.transform_axis);
  // kAxes must keep the enumerator order; an index past 3 reads as world.
  texts.axis_chip = tr(l, kAxes[axis < 4 ? axis : 0]);
  return texts;
}

}  // namespace rulka::ui
