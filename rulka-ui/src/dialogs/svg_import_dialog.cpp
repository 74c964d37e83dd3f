/*
 * Lets the user set the size and curve quality of a pending SVG before it goes to the shell.
 * show_svg_import_modal keeps a popup up while the optional source holds a value, and hands that
 * source's fields by reference to show_svg_import_dialog, so edits land directly in the pending
 * source. The buttons report through SvgDialogOutcome, which the modal acts on once the popup has
 * ended. An import moves the source into the shell's requests and a cancel drops it; both empty
 * the optional, which stops the popup from opening again on the next frame.
 */
#include "rulka/ui/dialogs/svg_import_dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/dialogs/overlay_dialogs.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

constexpr int kQualityMin = 4;
constexpr int kQualityMax = 48;

// A length of the solids: the shared row with a two-decimal value box, whose
// entry is clamped into the range, over a slider that steps from the
// minimum.
void show_svg_number_row(std::string_view label, float& value, float minimum, float maximum, float step) {
  (void)add_slider_row(value,
                       SliderRow{.label = label,
                                 .range = FloatOption{minimum, maximum, step, SanitizeOrder::finite_snap_clamp, 2},
                                 .gesture = SliderGesture::snap_from_minimum,
                                 .box_gesture = SliderGesture::clamp,
                                 .layout = SliderLayout::value_box,
                                 .id_scope = label,
                                 .flags = ImGuiSliderFlags_AlwaysClamp});
}

// The curve quality, 4 to 48 points per curve.
void show_svg_quality_row(std::string_view label, std::uint64_t& quality) {
  // Clamping in 64 bits comes before the cast, so a huge value cannot overflow the int. Only the
  // copy is clamped: a stored 100 shows as 48 and stays 100 until the row reports an edit.
  int edited = static_cast<int>(std::clamp<std::uint64_t>(quality, kQualityMin, kQualityMax));
  if (add_integer_value_row(label, edited, kQualityMin, kQualityMax, 0.25f, true)) {
    quality = static_cast<std::uint64_t>(edited);
  }
}

// Flags are raised here but never cleared, so the caller passes a fresh outcome each frame. The
// four pushed colours are popped before the cancel button, which keeps the normal button look.
void show_svg_dialog_buttons(const Localizer& localizer, SvgDialogOutcome& outcome) {
  ImGui::PushStyleColor(ImGuiCol_Button, kAccentColor);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kAccentColor);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, kAccentColor);
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
  if (ImGui::Button(tr(localizer, "svg-import-solid").c_str())) outcome.import = true;
  ImGui::PopStyleColor(4);
  ImGui::SameLine();
  if (ImGui::Button(tr(localizer, "file-cancel").c_str())) outcome.cancel = true;
}
}  // namespace

void show_svg_import_dialog(const Localizer& localizer, const SvgImportSource& pending, float& width, float& depth,
                            std::uint64_t& curve_quality, bool& combine_paths, SvgDialogOutcome& outcome) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 14.0f));
  // An empty item 350 px wide keeps the auto-sized window from shrinking to its shortest texts.
  ImGui::Dummy(ImVec2(350.0f, 0.0f));
  ImGui::PushItemWidth(350.0f);
  const std::string title = tr(localizer, "svg-title");
  ImFont* font = ImGui::GetFont();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddText(font, 17.0f, pos, ImGui::GetColorU32(ImGuiCol_Text), title.c_str());
  // A second pass a quarter pixel to the right thickens the strokes, giving a bold title without a
  // bold font.
  ImGui::GetWindowDrawList()->AddText(font, 17.0f, ImVec2(pos.x + 0.25f, pos.y), ImGui::GetColorU32(ImGuiCol_Text),
                                      title.c_str());
  // Draw-list text does not move the layout cursor, so an item of the measured size reserves its
  // space.
  ImGui::Dummy(font->CalcTextSizeA(17.0f, FLT_MAX, 0.0f, title.c_str()));
  // The file name comes from the disk: drawn as text, never as a format.
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColor);
  ImGui::TextUnformatted(pending.file_name.c_str());
  ImGui::PopStyleColor();
  show_svg_number_row(tr(localizer, "svg-width"), width, 0.1f, 100.0f, 0.1f);
  show_svg_number_row(tr(localizer, "svg-depth"), depth, 0.01f, 10.0f, 0.01f);
  show_svg_quality_row(tr(localizer, "svg-quality"), curve_quality);
  add_checkbox(tr(localizer, "svg-combine").c_str(), &combine_paths);
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColor);
  // The wrap position is a window-local x, not a width, hence the cursor's own x in the sum.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 350.0f);
  ImGui::TextUnformatted(tr(localizer, "svg-outline-note").c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  show_svg_dialog_buttons(localizer, outcome);
  ImGui::PopItemWidth();
  ImGui::PopStyleVar();
}

void show_svg_import_modal(std::optional<SvgImportSource>& source, SvgImportOptions& remembered, ShellRequests& shell,
                           const Localizer& localizer) {
  if (!source) return;
  constexpr const char* kId = "rulka_svg_import_options";
  if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
  const ImGuiViewport& screen = *ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(
      ImVec2(screen.WorkPos.x + screen.WorkSize.x * 0.5f, screen.WorkPos.y + screen.WorkSize.y * 0.5f),
      ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool open = true;
  SvgDialogOutcome outcome;
  SvgImportSource& pending = *source;
  // Begin takes the padding over into the window, so the style can be popped right after it,
  // whether or not the popup is shown.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kOverlayWindowPadding, kOverlayWindowPadding));
  const bool shown = ImGui::BeginPopupModal(
      kId, &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
  ImGui::PopStyleVar();
  if (shown) {
    show_svg_import_dialog(localizer, pending, pending.width, pending.depth, pending.curve_quality,
                           pending.combine_paths, outcome);
    // Escape counts once per press, without key repeat. Should it coincide with a click on import,
    // the import wins, as it is tested first below.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) outcome.cancel = true;
    if (outcome.import || outcome.cancel) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  } else {
    open = false;
  }
  // The options live on between imports, whatever the outcome.
  remembered = SvgImportOptions{pending.curve_quality, pending.width, pending.depth, pending.combine_paths};
  if (outcome.import) {
    shell.push(std::move(*source));
    source.reset();
  } else if (outcome.cancel || !open) {
    source.reset();
  }
}

}  // namespace rulka::ui
