/*
 * Draws a small progress window for a running edit, centred at the bottom of the viewport, with a
 * bar and a cancel button. Nothing is cancelled here: a click only queues a request, and later
 * frames read the cancelled state back from the shared progress object.
 */
#include "rulka/ui/dialogs/long_edit_progress.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/dialogs/overlay_dialogs.hpp"

namespace rulka::ui {

namespace {

// The bar moves as the work reports; a few frames a second show it.
constexpr double kProgressRepaintSeconds = 0.1;
constexpr float kBarWidth = 240.0f;

}  // namespace

void show_long_edit_progress(const LongEditShown& shown, const Localizer& localizer,
                             const std::array<float, 4>& viewport, RequestQueue& requests, ImGuiContext& context) {
  // Without a progress object the window still shows, at 0 percent and with the cancel button
  // enabled.
  const bool cancelling = shown.progress && shown.progress->cancelled();
  const float fraction = shown.progress ? std::clamp(shown.progress->fraction(), 0.0f, 1.0f) : 0.0f;
  // The pivot (0.5, 1) pins the window's bottom centre 8 points above the viewport's lower edge,
  // so it grows upwards.
  ImGui::SetNextWindowPos(ImVec2((viewport[0] + viewport[2]) * 0.5f, viewport[3] - 8.0f), ImGuiCond_Always,
                          ImVec2(0.5f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kOverlayWindowPadding, 10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(24, 26, 30, 236));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("rulka_long_edit", nullptr, kFlags)) {
    // Rounding down keeps 100 percent for a full bar: a fraction of 0.999 reads 99.
    const std::string label =
        cancelling ? tr_with_string(localizer, "long-edit-cancelling", "command", shown.command)
                   : format_message(localizer, "long-edit-progress",
                                    MessageArguments{{"command", shown.command},
                                                     {"percent", std::floor(static_cast<double>(fraction) * 100.0)}});
    ImGui::TextUnformatted(label.c_str());
    ImGui::ProgressBar(fraction, ImVec2(kBarWidth, 0.0f), "");
    ImGui::SameLine();
    // Once cancelling is seen, the button is disabled so no second request is queued.
    ImGui::BeginDisabled(cancelling);
    if (ImGui::Button(tr(localizer, "long-edit-cancel").c_str())) requests.push(request::CancelLongEdit{});
    ImGui::EndDisabled();
  }
  // ImGui needs End even when Begin returned false.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  request_repaint(context, kProgressRepaintSeconds);
}

}  // namespace rulka::ui
