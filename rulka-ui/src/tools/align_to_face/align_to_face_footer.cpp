/*
 * Both footers end the tool the same way: Done puts a LeaveTool request on the panel's queue and
 * changes nothing here, so the tool options they are passed go unused.
 */
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/widgets/footer_widgets.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "tools/align_to_face/align_to_face.hpp"

namespace rulka::ui {

void show_align_to_face_footer_box(ToolOptions&, const PanelContext& panel) {
  // The callback is given the box's inner width, and Done takes it as its own width to span the
  // box.
  footer_box([&](float inner) {
    (void)muted_label(tr(panel.localizer, "align-to-face-title"));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    wrapped_muted(tr(panel.localizer, "align-to-face-pick-help"));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (ImGui::Button(tr(panel.localizer, "tool-done").c_str(), ImVec2(inner, 26.0f)))
      panel.requests.push(request::LeaveTool{});
  });
}

void show_align_to_face_footer_stack(ToolOptions&, const PanelContext& panel) {
  if (stack_button(kStackCheckCircle, kMutedColor, false, true, tr(panel.localizer, "tool-done"))) {
    panel.requests.push(request::LeaveTool{});
  }
}

}  // namespace rulka::ui
