/*
 * Edits the lathe options in place and formats the status line. The results of the rows are
 * discarded and no pending flag is set, because the viewport's preview request is built straight
 * from these options.
 */
#include <algorithm>
#include <limits>

#include "rulka/ui/widgets/messages.hpp"
#include "tools/lathe/lathe.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_lathe_options(ToolOptions& tools, const ToolPanelInputs& in) {
  (void)integer_row(in.localizer, "lathe-segments", tools.lathe.segments, 3, 64, 1.0f, false);
  (void)integer_row(in.localizer, "lathe-profile-subdivisions", tools.lathe.profile_subdivisions, 1, 16, 1.0f, false);
  (void)switch_row(in.localizer, "lathe-create-top-cap", tools.lathe.top_cap);
  (void)switch_row(in.localizer, "lathe-create-bottom-cap", tools.lathe.bottom_cap);
  ImGui::Dummy(ImVec2(0.0f, 5.0f));
}

std::string lathe_status(const ToolOptions& tools, const Document&, const Localizer& localizer) {
  // Without a hover point, radius and height both read as 0. The count is capped at 4294967295,
  // which a double still holds exactly.
  const Vector2 cursor = tools.lathe.hover_point.value_or(Vector2{0.0f, 0.0f});
  const std::size_t count = std::min<std::size_t>(tools.lathe.points.size(), std::numeric_limits<std::uint32_t>::max());
  return format_message(localizer, "viewport-status-lathe",
                        {{"count", static_cast<double>(count)},
                         {"radius", format_value_label(cursor.x)},
                         {"height", format_value_label(cursor.y)}});
}

}  // namespace rulka::ui
