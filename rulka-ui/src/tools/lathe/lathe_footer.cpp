/*
 * Draws the lathe's footer as a button row or an icon stack. Create and Done only push requests,
 * while Remove Last Point shortens the profile on the spot.
 */
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/widgets/footer_widgets.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "tools/lathe/lathe.hpp"

namespace rulka::ui {

void show_lathe_footer_box(ToolOptions& tools, const PanelContext& panel) {
  if (ImGui::Button(tr(panel.localizer, "lathe-create").c_str())) panel.requests.push(request::CommitToolPoints{});
  ImGui::SameLine();
  // The button stands left of `&&` so that it is drawn for an empty profile too; the second test
  // keeps `pop_back` off an empty list.
  if (ImGui::Button(tr(panel.localizer, "lathe-remove-last").c_str()) && !tools.lathe.points.empty()) {
    tools.lathe.points.pop_back();
  }
  ImGui::SameLine();
  if (ImGui::Button(tr(panel.localizer, "tool-done").c_str())) panel.requests.push(request::LeaveTool{});
}

void show_lathe_footer_stack(ToolOptions&, const PanelContext& panel) {
  if (stack_button(kStackCheck, kAccentColor, true, true, tr(panel.localizer, "lathe-create"))) {
    panel.requests.push(request::CommitToolPoints{});
  } else if (stack_button(kStackCross, kMutedColor, false, true, tr(panel.localizer, "tool-done"))) {
    panel.requests.push(request::LeaveTool{});
  }
}

}  // namespace rulka::ui
