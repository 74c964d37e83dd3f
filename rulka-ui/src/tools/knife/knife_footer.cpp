/*
 * Draws the knife's footer, as a text box or as an icon stack, and carries out its buttons. Cut
 * and Stop are pushed as requests for others to handle, while Remove Last Point edits the tool's
 * list directly. Both layouts act on at most one button a frame.
 */
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/widgets/footer_widgets.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "tools/knife/knife.hpp"

namespace rulka::ui {

void remove_last_knife_point(ToolOptions& tools) {
  if (!tools.knife_points) return;
  if (!tools.knife_points->points.empty()) tools.knife_points->points.pop_back();
  // Resetting the emptied list also forgets its object and face; an absent list is how the other
  // knife functions tell that nothing is placed.
  if (tools.knife_points->points.empty()) tools.knife_points.reset();
}

void drop_knife_points(ToolOptions& tools) { tools.knife_points.reset(); }

void show_knife_footer_box(ToolOptions& tools, const PanelContext& panel) {
  footer_box([&](float inner) {
    (void)muted_label(tr(panel.localizer, "cut-title"));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    wrapped_muted(tr(panel.localizer, "cut-place-help"));
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));
    const std::string apply_text = tr(panel.localizer, "cut-apply");
    const std::string undo_text = tr(panel.localizer, "cut-remove-last");
    const std::string stop_text = tr(panel.localizer, "cut-stop");
    const FooterRow row = fit_footer_row({apply_text, undo_text, stop_text}, inner, 8.0f);
    // Runs as an argument of the button call, so `SameLine` is issued before the button is drawn.
    // A button that `fit_footer_row` wraps skips it and starts a new line.
    const auto place = [&](std::size_t i) {
      if (i > 0 && !row.wraps_before[i]) ImGui::SameLine();
      return ImVec2(row.widths[i], 30.0f);
    };
    // The three buttons are all drawn before a click is acted on, so the row stays whole and the
    // style variable is popped whichever was pressed.
    const bool apply = attach_hover_help(last_item_response(accent_button(apply_text, place(0))), apply_text).clicked;
    const bool undo =
        attach_hover_help(last_item_response(ImGui::Button(undo_text.c_str(), place(1))), undo_text).clicked;
    const bool stop =
        attach_hover_help(last_item_response(ImGui::Button(stop_text.c_str(), place(2))), stop_text).clicked;
    ImGui::PopStyleVar();
    if (apply) {
      panel.requests.push(request::CommitToolPoints{});
    } else if (undo) {
      remove_last_knife_point(tools);
    } else if (stop) {
      panel.requests.push(request::LeaveTool{});
    }
  });
}

void show_knife_footer_stack(ToolOptions& tools, const PanelContext& panel) {
  // The chain stops at the first button that reports a press, so one frame runs one action.
  if (stack_button(kStackCheck, kAccentColor, true, true, tr(panel.localizer, "cut-apply"))) {
    panel.requests.push(request::CommitToolPoints{});
  } else if (stack_button(kStackUndo, kMutedColor, false, true, tr(panel.localizer, "cut-remove-last"))) {
    remove_last_knife_point(tools);
  } else if (stack_button(kStackCross, kMutedColor, false, true, tr(panel.localizer, "cut-stop"))) {
    panel.requests.push(request::LeaveTool{});
  }
}

}  // namespace rulka::ui
