#include "rulka/ui/widgets/section_with_help.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>

#include "rulka/ui/base/help_targets.hpp"

namespace rulka::ui {

bool help_mode_now() { return is_help_mode_on(*ImGui::GetCurrentContext()); }

InertRegion::InertRegion() {
  ImGui::BeginDisabled(true);
  ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
}

InertRegion::~InertRegion() {
  ImGui::PopStyleVar();
  ImGui::EndDisabled();
}

}  // namespace rulka::ui

namespace rulka::ui::detail {

bool begin_help_section(std::string_view topic) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  if (!is_help_mode_on(context)) return false;
  ImGui::PushID(topic.data(), topic.data() + topic.size());
  ImGui::BeginGroup();
  // Faded once by the disabling; controls that disable themselves inside
  // are not faded a second time.
  ImGui::BeginDisabled(true);
  ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
  enter_help_section(context);
  return true;
}

void end_help_section(std::string_view topic) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  leave_help_section(context);
  ImGui::PopStyleVar();
  ImGui::EndDisabled();
  ImGui::EndGroup();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const ImGuiID target_id = ImGui::GetID("help");
  ImGui::PopID();

  // The target lies over the whole group and is added after the body, so it
  // is above the body's controls; it takes no layout space. The disabled
  // controls below may hold ImGui's hover id, so the hover test is our own.
  const ImRect rect(min, max);
  ImGui::ItemAdd(rect, target_id, nullptr, ImGuiItemFlags_NoNav);
  ItemResponse response;
  response.item_id = target_id;
  response.min_x = min.x;
  response.min_y = min.y;
  response.max_x = max.x;
  response.max_y = max.y;
  response.senses_click = true;
  response.hovered =
      ImGui::IsMouseHoveringRect(min, max) && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  response.clicked = response.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left);

  const std::optional<HelpState> state = read_help_state(context);
  if (!state || !state->pending_topic) (void)mark_help_target(context, response, topic);
}

}  // namespace rulka::ui::detail
