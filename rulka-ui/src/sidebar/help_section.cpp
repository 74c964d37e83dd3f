#include "rulka/ui/sidebar/help_section.hpp"

#include <imgui.h>

#include "rulka/ui/help_targets.hpp"

namespace rulka::ui {

void section_with_help(std::string_view topic, const std::function<void()> &body) {
  ImGuiContext &context = *ImGui::GetCurrentContext();
  if (!is_help_mode_on(context)) {
    body();
    return;
  }
  ImGui::BeginGroup();
  // BeginDisabled fades by the disabled opacity it finds; 1 keeps the look.
  ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
  ImGui::BeginDisabled(true);
  body();
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  // The group is the last item: its rectangle is the one target.
  (void)mark_help_target(context, last_item_response(false), topic);
}

}  // namespace rulka::ui
