/*
 * Draws the preferences page as ImGui widgets that are rebuilt on every call.
 * show_preferences_scroll_area sizes a child window from the body height measured before and runs
 * show_preferences inside it. Interface settings are written straight into InterfacePreferences,
 * while the unit and the reference picture belong to the document and leave as edit requests in
 * panel.requests; an import goes to the shell's queue. A picture edit made while a mouse button is
 * down waits in pending_reference, so the caller must pass the same object again on the next
 * frame.
 */
#include "rulka/ui/preferences/preferences_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "rulka/core/edit/commit.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {
bool show_reference_image_actions(const Localizer& localizer, float& center_x, float& center_y);
void show_unit_choices(ProjectUnit& unit, const Localizer& localizer);
}  // namespace
namespace {

constexpr float kRowHeight = 24.0f;
constexpr float kItemSpacingY = 14.0f;
constexpr ImU32 kTrackOff = IM_COL32(70, 70, 70, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

// The unit names in ProjectUnit order.
constexpr std::array<const char*, 4> kUnitIds{"preferences-mm", "preferences-cm", "preferences-m", "preferences-in"};
// In ActionLayout order: show_action_layout_choices casts the index of a name to the enum value it
// stores.
constexpr std::array<const char*, 3> kLayoutIds{"actions-display-full", "actions-display-names",
                                                "actions-display-icons"};

// Compares bit patterns instead of values. A NaN equals itself this way, where == would call the
// picture changed on every frame; in return 0.0 and -0.0 count as different.
bool same_float(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// A tooltip over the last item (or the help target in help mode).
void tooltip(const Localizer& localizer, std::string_view id) {
  (void)attach_hover_help_text(last_item_response(false), tr(localizer, id));
}

// The combo edits a local copy of the unit, and a request goes out only if that copy ends up
// different from the document's value. Picking the current unit again adds nothing to the queue.
void show_unit_section(const PanelContext& panel) {
  const Localizer& localizer = panel.localizer;
  (void)muted_label(tr(localizer, "preferences-units"));
  const ProjectUnit stored = panel.document.model.project_unit;
  ProjectUnit unit = stored;
  // A stored value past the four known names gives an empty preview text instead of an index
  // outside the array.
  const auto index = static_cast<std::size_t>(unit);
  const std::string current = index < kUnitIds.size() ? tr(localizer, kUnitIds[index]) : std::string();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##rulka_preference_units", current.c_str())) {
    show_unit_choices(unit, localizer);
    ImGui::EndCombo();
  }
  tooltip(localizer, "preferences-units-help");
  // Only geometry-free: measurements and exports read the unit.
  if (unit != stored) panel.requests.push(request::Edit{DocumentEdit{edit::SetProjectUnit{unit}}});
}

void show_reference_section(std::optional<ReferenceImageOverlay>& pending_reference, ShellRequests& shell,
                            const PanelContext& panel) {
  const Localizer& localizer = panel.localizer;
  (void)muted_label(tr(localizer, "preferences-reference"));
  const bool has_image = panel.document.model.reference_image.has_value();
  const std::string import = tr(localizer, has_image ? "preferences-replace" : "preferences-import");
  const bool import_clicked = ImGui::Button(import.c_str(), ImVec2(-FLT_MIN, 28.0f));
  if (attach_hover_help_text(last_item_response(import_clicked), import).clicked) shell.push(ReferenceImportRequest{});

  // The working copy: a drag still held from an earlier frame, else the
  // document's picture.
  std::optional<ReferenceImageOverlay> pending = std::exchange(pending_reference, std::nullopt);
  if (!pending) pending = panel.document.model.reference_image;
  if (!pending) return;
  ReferenceImageOverlay& copy = *pending;

  ImFont* font = ImGui::GetFont();
  const ImVec2 name_size = font->CalcTextSizeA(12.0f, FLT_MAX, 0.0f, copy.display_name.c_str(),
                                               copy.display_name.c_str() + copy.display_name.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddText(font, 12.0f, at, ImGui::GetColorU32(ImGuiCol_Text), copy.display_name.c_str(),
                                      copy.display_name.c_str() + copy.display_name.size());
  // Text added through the draw list takes no room in the layout, so an empty item of the same
  // size keeps the rows below from covering the name.
  ImGui::Dummy(name_size);

  (void)toggle_row(copy.is_visible, tr(localizer, "preferences-visible"));
  (void)toggle_row(copy.is_locked, tr(localizer, "preferences-locked"));
  // The stored value is shown as it is; only the user's own change is
  // clamped into the range.
  const auto slider = [](std::string_view caption, const char* id, FloatOption range) {
    // The row holds a view of the caption, so it must be drawn in the statement that makes it,
    // while the translated text still exists. AlwaysClamp also holds a typed number to the range.
    return SliderRow{.label = caption,
                     .range = range,
                     .format = "%.2f",
                     .muted_label = true,
                     .slider_id = id,
                     .flags = ImGuiSliderFlags_AlwaysClamp};
  };
  (void)add_slider_row(copy.opacity,
                       slider(tr(localizer, "preferences-opacity"), "##reference_opacity", {0.05f, 1.0f}));
  (void)add_slider_row(copy.width_fraction,
                       slider(tr(localizer, "preferences-size"), "##reference_size", {0.08f, 1.2f}));
  const bool remove = show_reference_image_actions(localizer, copy.center_x, copy.center_y);

  // Remove wins over other changes made in this frame. The pending copy was already taken out
  // above, so returning here leaves none to bring the picture back later.
  if (remove) {
    panel.requests.push(request::Edit{DocumentEdit{edit::SetReferenceImage{std::nullopt}}});
    return;
  }
  const std::optional<ReferenceImageOverlay>& stored = panel.document.model.reference_image;
  if (stored && same_reference_image(*stored, copy)) return;
  // One undo step per drag: the change waits while a button is held.
  if (ImGui::IsAnyMouseDown()) {
    pending_reference = std::move(copy);
    return;
  }
  panel.requests.push(request::Edit{DocumentEdit{edit::SetReferenceImage{std::move(copy)}}});
}

}  // namespace

bool same_reference_image(const ReferenceImageOverlay& a, const ReferenceImageOverlay& b) {
  return a.is_visible == b.is_visible && a.is_locked == b.is_locked && same_float(a.opacity, b.opacity) &&
         same_float(a.center_x, b.center_x) && same_float(a.center_y, b.center_y) &&
         same_float(a.width_fraction, b.width_fraction) && a.id == b.id && a.display_name == b.display_name &&
         a.image_data == b.image_data;
}

// A click anywhere in the row flips the flag. The label also serves as the ImGui id, so two rows
// with the same label need different id scopes around them.
ItemResponse toggle_row(bool& flag, std::string_view label) {
  ImGui::PushID(label.data(), label.data() + label.size());
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const bool pressed = ImGui::InvisibleButton("##toggle_row", ImVec2(width, kRowHeight));
  ItemResponse response = last_item_response(pressed);
  ImGui::PopID();
  // Help mode takes the click when the label has a topic; no tooltip here,
  // the caller adds its own.
  ImGuiContext& context = *ImGui::GetCurrentContext();
  if (is_help_mode_on(context)) {
    if (const std::optional<std::string> topic = find_help_topic_for_label(context, label)) {
      response = mark_help_target(context, response, *topic);
    }
  }
  // Help comes before this step because it may take the click out of the response; flipping first
  // would change a setting when the user asked for help. The painting below reads the flag after
  // the flip and shows the new state at once.
  if (response.clicked || response.activated_by_keyboard) {
    flag = !flag;
    response.changed = true;
  }

  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const float middle = (min.y + max.y) * 0.5f;
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  constexpr float kLabelSize = 13.0f;
  draw_list.AddText(font, kLabelSize, ImVec2(min.x, middle - kLabelSize * 0.5f), kWhite, label.data(),
                    label.data() + label.size());

  // The switch: a 32 x 19 track at the right end, the knob jumps between ends.
  constexpr float kTrackWidth = 32.0f;
  constexpr float kTrackHeight = 19.0f;
  const ImVec2 track_min(max.x - kTrackWidth, middle - kTrackHeight * 0.5f);
  const ImVec2 track_max(max.x, middle + kTrackHeight * 0.5f);
  draw_list.AddRectFilled(track_min, track_max, flag ? kAccentColor : kTrackOff, 10.0f);
  // 9.5 is half the track height, which centres the knob in the rounded end. With max.x at 200 the
  // track runs from 168 to 200 and the knob sits at 190.5 when on and 177.5 when off; its radius
  // of 7.5 leaves a rim of 2 points.
  const float knob_x = flag ? track_max.x - 9.5f : track_min.x + 9.5f;
  draw_list.AddCircleFilled(ImVec2(knob_x, middle), 7.5f, kWhite, 24);
  return response;
}

namespace {
// The three layout chips; a click stores that chip's layout. True when the
// layout changed.
bool show_action_layout_choices(ActionLayout& layout, const Localizer& localizer) {
  bool changed = false;
  // 75 points each where the row has room; narrower when a scroll bar takes
  // its share, which cut off the last chip.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Three chips have two gaps between them. With 200 points available and a spacing of 8 this
  // gives (200 - 16) / 3, about 61; 260 points give about 81, cut to 75 below, and 100 give 28,
  // raised to 40.
  const float room = (ImGui::GetContentRegionAvail().x - spacing * static_cast<float>(kLayoutIds.size() - 1)) /
                     static_cast<float>(kLayoutIds.size());
  const float width = std::clamp(room, 40.0f, 75.0f);
  for (std::size_t i = 0; i < kLayoutIds.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    const auto chosen = static_cast<ActionLayout>(i);
    const std::string text = tr(localizer, kLayoutIds[i]);
    const ItemResponse chip = attach_hover_help_text(add_option_chip(text, layout == chosen, width, 26.0f), text);
    if (chip.clicked || chip.activated_by_keyboard) {
      changed = changed || layout != chosen;
      layout = chosen;
    }
  }
  return changed;
}

// The four entries of the units combo; choosing one stores it in `unit`.
void show_unit_choices(ProjectUnit& unit, const Localizer& localizer) {
  for (std::size_t i = 0; i < kUnitIds.size(); ++i) {
    const auto value = static_cast<ProjectUnit>(i);
    if (ImGui::Selectable(tr(localizer, kUnitIds[i]).c_str(), unit == value)) unit = value;
  }
}

// Center (both centre values to 0.5) and the Remove icon button; true when
// Remove was clicked.
bool show_reference_image_actions(const Localizer& localizer, float& center_x, float& center_y) {
  const std::string center = tr(localizer, "preferences-center");
  const bool center_clicked = ImGui::Button(center.c_str());
  if (attach_hover_help_text(last_item_response(center_clicked), center).clicked) {
    center_x = 0.5f;
    center_y = 0.5f;
  }
  ImGui::SameLine();
  const IconText glyph = icon_text_regular("\uE4A6");
  // The icon font covers the button alone. The pop tests the same condition as the push, so the
  // font stack stays balanced when there is no icon font.
  if (glyph.font != nullptr) ImGui::PushFont(glyph.font);
  // ImGui takes the id from the part starting at ###, so it stays the same whichever glyph text
  // stands before it.
  const bool remove_clicked = ImGui::Button((glyph.text + "###reference_remove").c_str(), ImVec2(32.0f, 28.0f));
  if (glyph.font != nullptr) ImGui::PopFont();
  return attach_hover_help_text(last_item_response(remove_clicked), tr(localizer, "preferences-remove")).clicked;
}
}  // namespace

// Each tooltip call belongs to the item submitted just before it, so a new row must not be put
// between a row and its help.
void show_preferences(InterfacePreferences& preferences, std::optional<ReferenceImageOverlay>& pending_reference,
                      ShellRequests& shell, const PanelContext& panel) {
  const Localizer& localizer = panel.localizer;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kItemSpacingY));
  (void)muted_label(tr(localizer, "toolbar-preferences"));
  (void)toggle_row(preferences.animated_buttons, tr(localizer, "menu-animated-buttons"));

  (void)muted_label(tr(localizer, "preferences-layout"));
  // The group makes the three chips one item, so the help text covers the whole row instead of the
  // last chip.
  ImGui::BeginGroup();
  (void)show_action_layout_choices(preferences.action_layout, localizer);
  ImGui::EndGroup();
  tooltip(localizer, "preferences-layout-help");

  (void)toggle_row(preferences.viewport_info, tr(localizer, "menu-viewport-info"));
  (void)toggle_row(preferences.component_xray, tr(localizer, "preferences-xray"));
  tooltip(localizer, "preferences-xray-help");
  (void)toggle_row(preferences.show_pivots, tr(localizer, "preferences-pivots"));
  tooltip(localizer, "preferences-pivots-help");
  (void)toggle_row(preferences.video_feedback, tr(localizer, "menu-video-feedback"));
  tooltip(localizer, "preferences-video-help");

  show_unit_section(panel);
  ImGui::Separator();
  show_reference_section(pending_reference, shell, panel);
  ImGui::PopStyleVar();
}

// The first frame uses 64 points. If the body then measures 300, the next frame opens at 300, or
// at kPreferencesMaxHeight if that is lower, and the rest scrolls.
void show_preferences_scroll_area(InterfacePreferences& preferences,
                                  std::optional<ReferenceImageOverlay>& pending_reference, ShellRequests& shell,
                                  const PanelContext& panel) {
  // The area is as tall as its body was last frame, up to the cap; the
  // body's height is kept in the window's storage.
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  // Storage and key are taken before BeginChild, so both belong to the parent window; inside the
  // child the same calls would give the child's own.
  const ImGuiID key = ImGui::GetID("rulka_preferences_body_height");
  const float body = storage.GetFloat(key, 64.0f);
  const float height = std::clamp(body, 64.0f, kPreferencesMaxHeight);
  if (ImGui::BeginChild("##rulka_preferences_scroll", ImVec2(0.0f, height), false, ImGuiWindowFlags_NoBackground)) {
    show_preferences(preferences, pending_reference, shell, panel);
    // The cursor position counts scrolled content too, so this is the full body height wherever
    // the scroll bar stands.
    const float measured = ImGui::GetCursorPosY();
    // The area follows its body one frame late: ask for that frame.
    if (measured != body) request_repaint(*ImGui::GetCurrentContext());
    storage.SetFloat(key, measured);
  }
  // EndChild is due even if BeginChild returned false; in that case the stored height stays as it
  // was.
  ImGui::EndChild();
}

}  // namespace rulka::ui
