/*
 * Ties the dialogs that float above the viewport to the shared UI state. The button opens the
 * renderer options popup, while the overlay pass runs once the rest of the frame is laid out and
 * hands each dialog just the parts of the state it works on.
 */
#include "rulka/ui/dialogs/overlay_dialogs.hpp"

#include <imgui.h>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/dialogs/path_render.hpp"
#include "rulka/ui/dialogs/renderer_options.hpp"
#include "rulka/ui/dialogs/svg_import_dialog.hpp"
#include "rulka/ui/help/help_window.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/popups.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

void show_renderer_options_button(const RendererOptionsAreas& areas) {
  const ItemResponse button = add_icon_button(56, tr(areas.localizer, "viewport-renderer-options"));
  const ImGuiViewport& screen = *ImGui::GetMainViewport();
  // The work area leaves out space taken by main menu and status bars; the scroll region derives
  // its height limit from it.
  const ScreenRect available{screen.WorkPos,
                             ImVec2(screen.WorkPos.x + screen.WorkSize.x, screen.WorkPos.y + screen.WorkSize.y)};
  (void)show_renderer_options_popup(button, [&] { show_renderer_options_scroll(areas, available); });
}

void show_overlay_dialogs(UiState& ui, const std::array<float, 4>& viewport) {
  show_path_render_overlay(ui.path_render, ui.shell, ui.localizer);
  show_svg_import_modal(ui.session.svg_import_source, ui.session.svg_import_options, ui.shell, ui.localizer);
  // Last: every help target of the frame has been laid out.
  show_help_overlay(ui.help, ui.localizer, ui.timeline.timeline_open, viewport);
}

}  // namespace rulka::ui
