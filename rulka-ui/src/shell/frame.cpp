/*
 * Builds one frame of the interface from UiState and the frame's inputs. show_frame first settles
 * the state that drawing depends on, such as the sidebar width, the viewport rectangle, playback
 * and keys, then draws the menu bar, toolbar and sidebar, and after them the viewport overlays.
 * The order is part of the behaviour: the render settings are refreshed before the viewport keys
 * and the panels run, and the sidebar reports its hover flag before the overlays read it.
 */
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/base/repaint.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/shell/menus.hpp"
#include "rulka/ui/shell/right_sidebar.hpp"
#include "rulka/ui/shell/shortcuts.hpp"
#include "rulka/ui/shell/toolbar.hpp"
#include "rulka/ui/shell/video_feedback.hpp"
#include "rulka/ui/shell/viewport_overlays.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_panel.hpp"
#include "rulka/ui/timeline/timeline_playback.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// NoBringToFrontOnFocus keeps a click from changing the stacking order of the panels.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing;

ImVec4 rgb(int r, int g, int b) {
  return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f);
}

// Hands on a reference-image change left by a slider once no button is
// held, so one drag becomes one undo step.
void commit_pending_reference_image(UiState& ui) {
  if (!ui.session.pending_reference_image || ImGui::IsAnyMouseDown()) return;
  ui.session.requests.push(
      request::Edit{DocumentEdit{edit::SetReferenceImage{std::move(*ui.session.pending_reference_image)}}});
  // Moving the value out leaves the optional engaged, so without the reset the next frame would
  // push the moved-from picture again.
  ui.session.pending_reference_image.reset();
}

// Opens a fixed window without rounding or border. It pushes three style variables and two colours
// that end_panel pops, so the two calls must come in pairs, and another push here means raising
// the count there.
void begin_panel(const char* id, ImVec2 pos, ImVec2 size, ImVec4 fill, ImVec2 padding, bool menu_bar = false) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::PushStyleColor(ImGuiCol_MenuBarBg, fill);
  ImGui::Begin(id, nullptr, kPanelFlags | (menu_bar ? ImGuiWindowFlags_MenuBar : 0));
}

void end_panel() {
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

}  // namespace

FrameOutput show_frame(UiState& ui, const FrameInputs& inputs) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  const ImGuiIO& io = ImGui::GetIO();
  const double now = ImGui::GetTime();
  FrameEvents events = frame_events_of(inputs.events);

  // 1. Sidebar transition.
  const SidebarTarget target = pick_sidebar_page(ui);
  const TransitionFrame<SidebarKey> sidebar = ease_transition(ui.view.sidebar_transition, context, target.page,
                                                              target.width, ui.view.preferences.animated_buttons);
  // The layout below needs a width that is not negative, whatever the easing returns.
  const float sidebar_width = std::max(0.0f, sidebar.value);

  // 2. Viewport rectangle.
  const ImGuiViewport* main_viewport = ImGui::GetMainViewport();
  const ImVec2 area_min = main_viewport->WorkPos;
  const ImVec2 area_max(area_min.x + main_viewport->WorkSize.x, area_min.y + main_viewport->WorkSize.y);
  // Left, top, right and bottom, as the window position and size below use them. The sidebar's
  // current width enters here, so the viewport follows the sidebar during its transition.
  const std::array<float, 4> viewport =
      viewport_rectangle(area_min, area_max, sidebar_width, io.DisplayFramebufferScale.x);

  // 3. Animations: ImGui has no animation time of its own; the widgets read
  // the flag stored here.
  store_animations_enabled(context, ui.view.preferences.animated_buttons);

  // 4. Reference image.
  commit_pending_reference_image(ui);

  // 5. Help.
  publish_help_each_frame(ui, context);

  // 6. Video feedback.
  update_video_feedback(ui.view, events, now);

  // 7, 8. Timeline playback and preview.
  if (ui.timeline.timeline_open) sync_timeline_to_selection(ui.timeline, ui.document());
  // Playback moves before the preview is applied, so the preview works with this frame's time.
  // Both are called with the timeline closed too; only the selection sync needs it open.
  advance_timeline_playback(ui.timeline, ui.document(), now);
  apply_timeline_preview(ui);

  // 9. File keys, Escape, history.
  run_always_live_shortcuts(ui, events, io.WantTextInput);

  // 10. The render-settings working copy; panels edit it, the overlays
  // commit what they changed this frame.
  ui.session.render_settings = clone_render_settings(ui.document().model.render_settings);
  // A second copy from before the viewport keys and panels run. The overlays get it as the
  // baseline to hold the edited session copy against.
  const RenderSettingsWire settings_at_refresh = ui.session.render_settings;

  // 11. Viewport keys.
  run_viewport_shortcuts(ui, events, io.WantTextInput);

  // 12. Readouts.
  refresh_subdivision_readouts(ui.tools, ui.document());

  // 13. Panels.
  const float width = area_max.x - area_min.x;
  begin_panel("rulka_menu_bar", area_min, ImVec2(width, kMenuBarHeight), rgb(14, 16, 19), ImVec2(8.0f, 1.0f), true);
  show_menu_bar(ui);
  end_panel();

  begin_panel("rulka_top_toolbar", ImVec2(area_min.x, area_min.y + kMenuBarHeight), ImVec2(width, kToolbarHeight),
              rgb(17, 19, 22), ImVec2(10.0f, 8.0f));
  show_toolbar_panel(ui);
  end_panel();

  bool sidebar_flag = false;
  std::optional<Uuid> sidebar_selected;
  // At zero width no sidebar window is opened, and the hover flag and the selected object keep
  // their empty values.
  if (sidebar_width > 0.0f) {
    // The padding follows the page being moved to, while the contents follow the page in the
    // transition frame.
    const bool compact = target.page == SidebarPage::actions_names || target.page == SidebarPage::actions_icons;
    const float top = area_min.y + kViewportTopInset;
    begin_panel("rulka_right_sidebar", ImVec2(area_max.x - sidebar_width, top),
                ImVec2(sidebar_width, std::max(0.0f, area_max.y - top)), rgb(27, 29, 33),
                ImVec2(compact ? 7.0f : 12.0f, 12.0f));
    sidebar_selected = show_right_sidebar(sidebar, ui, sidebar_flag);
    end_panel();
  }

  ImGui::SetNextWindowPos(ImVec2(viewport[0], viewport[1]));
  ImGui::SetNextWindowSize(ImVec2(viewport[2] - viewport[0], viewport[3] - viewport[1]));
  // No padding or border, so the contents can fill exactly the computed rectangle.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("rulka_viewport", nullptr, kPanelFlags | ImGuiWindowFlags_NoBackground);
  FrameOutput output = show_viewport_overlays(ui, viewport, inputs, sidebar_flag, settings_at_refresh);
  output.sidebar_selected_object = sidebar_selected;
  ImGui::End();
  ImGui::PopStyleVar(2);

  paint_video_feedback(ui.view, now);
  request_frames_for_fades(*ImGui::GetCurrentContext());
  // A gesture whose control is no longer held has ended.
  ui.session.requests.active_gesture = held_control();
  return output;
}

}  // namespace rulka::ui
