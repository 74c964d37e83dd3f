/*
 * Builds buttons, labels, drop-down menus and tooltips from bare ImGui items. A typical control
 * reserves an invisible hit area, reads back its rectangle, paints fill and glyph through the
 * window's draw list, and passes the item's response through attach_hover_help_text for a tooltip
 * or, in help mode, a help target. Callers therefore test the response that comes back and not the
 * raw click. Rectangle, hover and pressed state belong to the last submitted item, so they must be
 * read before another item follows. Measuring and drawing share fonts and sizes, which keeps
 * computed button widths equal to what is painted.
 */
#include "rulka/ui/widgets/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/base/viewport_icons.hpp"
#include "rulka/ui/widgets/messages_toolbar.hpp"

namespace rulka::ui {

namespace {
// Declared early because add_primitive_menu_button uses both functions before their definitions.
void draw_icon_value_text(ImDrawList& draw_list, ImVec2 top_left, const IconValueText& text);
void show_primitive_options(const PrimitiveOptions& options);
}  // namespace
namespace {

// Tints of mode-button icons 46..55, one word each (see mode_button_tint).
constexpr std::uint32_t pack_tint(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The low byte is a presence mark of 1 and the colour sits in the three bytes above it, so even
  // black differs from an empty entry. For (107, 158, 235) the word is 0xEB9E6B01.
  return 1u | (std::uint32_t{r} << 8) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 24);
}
// Indexed by icon id minus 46, so the order and number of entries must match the range tested in
// mode_button_tint.
constexpr std::uint32_t kModeTints[10] = {
    pack_tint(107, 158, 235),
    pack_tint(97, 199, 209),
    pack_tint(148, 173, 209),
    pack_tint(82, 209, 117),
    0,  // 50: painted in its own colours
    pack_tint(143, 173, 235),
    pack_tint(250, 179, 61),
    pack_tint(128, 158, 199),
    pack_tint(224, 138, 245),
    pack_tint(107, 199, 235),
};

bool is_small_mode_icon(std::uint8_t icon_id) { return icon_id >= 50 && icon_id <= 55; }

// Replaces the alpha instead of scaling it; add_mode_button passes the result through faded so
// that the style alpha still applies.
ImU32 with_alpha(ImU32 color, std::uint8_t alpha) {
  return (color & ~IM_COL32_A_MASK) | (ImU32{alpha} << IM_COL32_A_SHIFT);
}

// The colour faded by the current style alpha, as ImGui draws its own widgets.
ImU32 faded(ImU32 color) { return ImGui::GetColorU32(color); }

ImU32 text_color() { return ImGui::GetColorU32(ImGuiCol_Text); }

ImGuiContext& context() { return *ImGui::GetCurrentContext(); }

// An invisible button whose id is the label (callers push ids where one
// label occurs twice in a window). Returns whether it was clicked.
bool hit_area(std::string_view label, ImVec2 size) {
  // The begin and end pointers let the id come from a view without a terminator. PopID leaves the
  // last item's data alone, so callers can still read its rectangle and state.
  ImGui::PushID(label.data(), label.data() + label.size());
  const bool clicked = ImGui::InvisibleButton("##hit", size);
  ImGui::PopID();
  return clicked;
}

// Reads the state of the last item, so call it before submitting another one. Pressed is tested
// first because a held button is usually hovered too.
ImU32 button_fill() {
  if (ImGui::IsItemActive()) return ImGui::GetColorU32(ImGuiCol_ButtonActive);
  if (ImGui::IsItemHovered()) return ImGui::GetColorU32(ImGuiCol_ButtonHovered);
  return ImGui::GetColorU32(ImGuiCol_Button);
}

}  // namespace

// Returns the text unchanged when it fits, otherwise the longest head that fits together with an
// ellipsis. Each round drops one UTF-8 character and measures again. The ellipsis is tried alone
// once the head is empty, and if even that is too wide the result is an empty string. The font
// must not be null.
std::string fit_text(ImFont* font, float size, std::string_view text, float max_width) {
  const auto width = [&](std::string_view s) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
  };
  if (width(text) <= max_width) return std::string(text);
  std::string_view head = text;
  while (!head.empty()) {
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to its lead byte. In
    // the three bytes of "aé" it goes from 2 to 1 and leaves "a", never half a character.
    std::size_t cut = head.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) --cut;
    head = head.substr(0, cut);
    std::string candidate(head);
    candidate += "\u2026";
    if (width(candidate) <= max_width) return candidate;
  }
  return std::string();
}

std::optional<ImU32> mode_button_tint(std::uint8_t icon_id) {
  // This test also guards the table index below: ids 46 to 55 map to entries 0 to 9.
  if (icon_id < 46 || icon_id > 55) return std::nullopt;
  const std::uint32_t word = kModeTints[icon_id - 46];
  // The zero entry of icon 50 lacks the presence mark, so the caller falls back to its own colour
  // as it does for an id outside the range.
  if ((word & 0xFFu) != 1u) return std::nullopt;
  return IM_COL32((word >> 8) & 0xFF, (word >> 16) & 0xFF, (word >> 24) & 0xFF, 255);
}

void draw_glyph(ImDrawList& draw_list, ImFont* font, float size, ImVec2 center, ImU32 color, std::string_view glyph) {
  // A null font means ImGui's current one, which lets callers pass on a font that is not loaded.
  if (font == nullptr) font = ImGui::GetFont();
  if (font == nullptr || glyph.empty()) return;
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, glyph.data(), glyph.data() + glyph.size());
  // The corner is floored to whole pixels to keep the glyph sharp: 15 wide and centred on 20, it
  // starts at 12 and not at 12.5.
  draw_list.AddText(font, size, ImVec2(std::floor(center.x - extent.x * 0.5f), std::floor(center.y - extent.y * 0.5f)),
                    color, glyph.data(), glyph.data() + glyph.size());
}

// In help mode a label with a topic turns the control into a help target and no tooltip is shown
// here. A label without a topic is only noted, and the tooltip test below still runs. Use the
// returned response, since the argument is a copy.
ItemResponse attach_hover_help_text(ItemResponse response, std::string_view label) {
  ImGuiContext& ctx = context();
  if (is_help_mode_on(ctx)) {
    if (const std::optional<std::string> topic = find_help_topic_for_label(ctx, label)) {
      return mark_help_target(ctx, response, *topic);
    }
    note_help_control_without_topic(ctx, response, label);
  }
  if (response.hovered && !label.empty()) show_tooltip_text(shown_text(label));
  return response;
}

namespace {
// A tooltip with padding of its own: ImGui gives a tooltip the padding of
// the window it opens from, and the viewport and the menu bar have almost
// none. End it with ImGui::EndTooltip.
void begin_padded_tooltip() {
  // ImGui takes the padding when the tooltip window begins, so it can be popped at once and does
  // not reach windows opened later.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 6.0f));
  ImGui::BeginTooltip();
  ImGui::PopStyleVar();
}
}  // namespace

void show_tooltip_text(std::string_view text) {
  begin_padded_tooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

bool add_checkbox(const char* label, bool* value) {
  // The idle fill of buttons; hovered and pressed keep the theme's frames.
  // The fill alone is barely darker than the panel, so a light outline
  // marks the box.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImGui::GetStyleColorVec4(ImGuiCol_Button));
  ImGui::PushStyleColor(ImGuiCol_Border, kCheckboxOutline);
  // With a frame border ImGui also draws a second, offset outline in the shadow colour; full
  // transparency leaves just the light one.
  ImGui::PushStyleColor(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  const bool changed = ImGui::Checkbox(label, value);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(3);
  return changed;
}

// Paints the selection first and the glyph over it. Icons 50 and 53 come from draw_viewport_icon,
// the others from an icon font, with 46 alone using the filled one.
bool add_mode_button(std::uint8_t icon_id, std::string_view label, bool selected) {
  const bool small = is_small_mode_icon(icon_id);
  const ImVec2 size = small ? ImVec2(30.0f, 28.0f) : ImVec2(40.0f, 36.0f);
  const float rounding = small ? 6.0f : 8.0f;
  const bool clicked = hit_area(label, size);
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();

  // A tint from the table wins over the selected colour, so a tinted icon shows its selection only
  // by the fill and, on a large button, the outline.
  const ImU32 color = mode_button_tint(icon_id).value_or(selected ? kAccentColor : kIdleGlyphColor);
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  if (selected) {
    draw_list.AddRectFilled(min, max, faded(with_alpha(kAccentColor, small ? 41 : 36)), rounding);
    if (!small) draw_list.AddRect(min, max, faded(with_alpha(kAccentColor, 66)), rounding, 0, 1.0f);
  }
  const ImVec2 center((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  const bool painted = icon_id == 50 || icon_id == 53;
  if (!painted) {
    const IconText glyph = icon_id == 46 ? icon_text_fill(icon_glyph(icon_id)) : icon_text_regular(icon_glyph(icon_id));
    draw_glyph(draw_list, glyph.font, 15.0f, center, faded(color), glyph.text);
  }
  const ItemResponse response = attach_hover_help_text(last_item_response(clicked), label);
  if (painted) draw_viewport_icon(draw_list, icon_id, min, max, faded(color));
  // Taken from the response after help handling, so help mode has its say over the click.
  return response.clicked;
}

ItemResponse add_icon_button(std::uint8_t icon_id, std::string_view label) {
  // Id 0 has no font glyph here: the small toggle button, with the same 32 by 28 size, draws its
  // line shape instead, unselected and enabled.
  if (icon_id == 0) return add_toggle_button(label, false, true, false);
  const bool clicked = hit_area(label, ImVec2(32.0f, 28.0f));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  draw_list.AddRectFilled(min, max, button_fill(), ImGui::GetStyle().FrameRounding);
  const IconText glyph = icon_text_regular(icon_glyph(icon_id));
  draw_glyph(draw_list, glyph.font, 16.0f, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), text_color(),
             glyph.text);
  return attach_hover_help_text(last_item_response(clicked), label);
}

ItemResponse add_toggle_button(std::string_view label, bool selected, bool enabled, bool large) {
  const ImVec2 size = large ? ImVec2(40.0f, 40.0f) : ImVec2(32.0f, 28.0f);
  ImGui::BeginDisabled(!enabled);
  const bool clicked = hit_area(label, size);
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  draw_list.AddRectFilled(min, max, button_fill(), ImGui::GetStyle().FrameRounding);
  // Disabling ends before the stroke colour is computed, so the muted colour is not dimmed a
  // second time. The last item is still the hit area, which last_item_response needs below.
  ImGui::EndDisabled();

  // Disabled takes precedence over selected, so a selected but disabled button is muted and not
  // accented.
  const ImU32 stroke = !enabled ? faded(kMutedColor) : selected ? faded(kAccentColor) : text_color();
  constexpr float kStroke = 1.3f;
  // Skips building the shape when it would be fully transparent.
  if (ImGui::GetStyle().Alpha > 0.0f && (stroke & IM_COL32_A_MASK) != 0) {
    const float cx = (min.x + max.x) * 0.5f;
    const float cy = (min.y + max.y) * 0.5f;
    // Offsets in pixels from the button's centre, with y growing downwards. They span 18 by 13
    // pixels and do not scale, so the shape is the same on small and large buttons.
    static constexpr float kOutline[12][2] = {{-8, -4}, {-4, -4}, {-2.5f, -6}, {2.5f, -6}, {4, -4}, {8, -4},
                                              {9, -3},  {9, 6},   {8, 7},      {-8, 7},    {-9, 6}, {-9, -3}};
    ImVec2 points[12];
    for (int i = 0; i < 12; ++i) points[i] = ImVec2(cx + kOutline[i][0], cy + kOutline[i][1]);
    draw_list.AddPolyline(points, 12, stroke, ImDrawFlags_Closed, kStroke);
    draw_list.AddCircle(ImVec2(cx, cy + 1.0f), 3.5f, stroke, 0, kStroke);
  }
  return attach_hover_help_text(last_item_response(clicked), label);
}

bool add_icon_toggle_button(std::uint8_t icon_id, std::string_view label, bool selected, bool enabled) {
  // In help mode every such control can be clicked for its help.
  const bool active = enabled || is_help_mode_on(context());
  ImGui::BeginDisabled(!active);
  const bool clicked = hit_area(label, ImVec2(36.0f, 30.0f));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  // Selection replaces the state fill, so a selected button does not change colour when hovered or
  // pressed.
  const ImU32 fill = selected ? ImGui::GetColorU32(ImGuiCol_Header) : button_fill();
  draw_list.AddRectFilled(min, max, fill, ImGui::GetStyle().FrameRounding);
  const IconText glyph = icon_text_regular(icon_glyph(icon_id));
  // The glyph colour is read while disabling is in force, which dims it through the style alpha;
  // no separate muted colour is needed.
  draw_glyph(draw_list, glyph.font, 16.0f, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), text_color(),
             glyph.text);
  ImGui::EndDisabled();
  return attach_hover_help_text(last_item_response(clicked), label).clicked;
}

// Dummy only reserves space and cannot be pressed, so the response is built with no click and
// marked as not sensing one. Hovering is still reported.
ItemResponse add_small_icon_button(std::string_view glyph, ImU32 color) {
  ImGui::Dummy(ImVec2(14.0f, 14.0f));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  draw_glyph(*ImGui::GetWindowDrawList(), current_ui_fonts().phosphor_regular, 13.0f,
             ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), faded(color), glyph);
  ItemResponse response = last_item_response(false);
  response.senses_click = false;
  return response;
}

ItemResponse paint_primary_button(std::string_view glyph, std::optional<std::string_view> label, ImU32 color,
                                  bool primary, bool enabled, std::string_view hover_text, float width) {
  // InvisibleButton must not get a zero width, which a full panel could otherwise pass in.
  const ImVec2 size(std::max(width, 1.0f), 44.0f);
  bool clicked = false;
  if (enabled) {
    // The hover text doubles as the id, so two enabled buttons with the same text in one window
    // need different ids pushed around them.
    clicked = hit_area(hover_text, size);
  } else {
    ImGui::Dummy(size);  // hovering only
  }
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  // Keeps glyph, label and help mark inside the button when it is narrower than they are. It must
  // be matched by the PopClipRect below.
  draw_list.PushClipRect(min, max, true);
  draw_list.AddRectFilled(min, max, faded(primary ? kAccentColor : kDarkButtonFill), 8.0f);
  draw_list.AddRect(min, max, faded(primary ? kPrimaryStroke : kDarkButtonStroke), 8.0f, 0, 1.0f);

  const ImU32 black = faded(IM_COL32(0, 0, 0, 255));
  // Primary is tested before enabled, so the content of a primary button stays black even when it
  // is disabled.
  const ImU32 glyph_color = primary ? black : enabled ? faded(color) : faded(kMutedColor);
  const float middle = (min.y + max.y) * 0.5f;
  const UiFonts fonts = current_ui_fonts();
  const ImVec2 glyph_center = label ? ImVec2(min.x + 24.0f, middle) : ImVec2((min.x + max.x) * 0.5f, middle);
  draw_glyph(draw_list, fonts.phosphor_regular, 18.0f, glyph_center, glyph_color, glyph);
  if (label) {
    ImFont* font = fonts.proportional != nullptr ? fonts.proportional : ImGui::GetFont();
    // The label starts 40 pixels from the left and keeps 12 free on the right, hence 52: a button
    // 200 wide leaves 148 for the text, and a longer label ends in an ellipsis.
    const std::string shown = fit_text(font, 13.0f, *label, std::max(size.x - 52.0f, 0.0f));
    const ImU32 label_color = primary ? black : enabled ? faded(IM_COL32(255, 255, 255, 255)) : faded(kMutedColor);
    const float height = font->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, shown.c_str()).y;
    draw_list.AddText(font, 13.0f, ImVec2(min.x + 40.0f, std::floor(middle - height * 0.5f)), label_color,
                      shown.c_str());
  }
  if (is_help_mode_on(context())) {
    const std::string_view help = icon_glyph(10);  // U+E3E8
    ImFont* font = fonts.phosphor_regular != nullptr ? fonts.phosphor_regular : ImGui::GetFont();
    const ImVec2 extent = font->CalcTextSizeA(10.0f, FLT_MAX, 0.0f, help.data(), help.data() + help.size());
    // Right-aligned by its measured width, 4 pixels in from the top right corner.
    draw_list.AddText(font, 10.0f, ImVec2(max.x - 4.0f - extent.x, min.y + 4.0f), primary ? black : faded(kAccentColor),
                      help.data(), help.data() + help.size());
  }
  draw_list.PopClipRect();
  ItemResponse response = last_item_response(clicked);
  // A disabled button is a Dummy, so it must not claim to sense clicks although it still shows its
  // hover text.
  response.senses_click = enabled;
  return attach_hover_help_text(response, hover_text);
}

ItemResponse add_primary_button(std::string_view glyph, std::optional<std::string_view> label, ImU32 tint, bool primary,
                                bool enabled, std::string_view hover_text) {
  constexpr float kIconOnlyWidth = 44.0f;
  const float available = ImGui::GetContentRegionAvail().x;
  if (label) return paint_primary_button(glyph, label, tint, primary, enabled, hover_text, available);
  // Centres the icon-only button and rounds the lead to 1/32 pixel: 100.1 available gives 28.05,
  // which becomes 28.0625. In a panel narrower than the button the lead is 0 and not negative.
  const float lead = std::round(std::max((available - kIconOnlyWidth) * 0.5f, 0.0f) * 32.0f) / 32.0f;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + lead);
  return paint_primary_button(glyph, std::nullopt, tint, primary, enabled, hover_text, kIconOnlyWidth);
}

namespace {

// Closes the open popup made from `popup_id`, wherever it was opened: a
// popup's id is the text hashed on its opener's id stack.
void close_popup_named(std::string_view popup_id) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
    const ImGuiPopupData& data = g.OpenPopupStack[level];
    // Each level is hashed with the id of its own opener as the seed, so the match does not depend
    // on the id stack at this call.
    if (data.PopupId == ImHashStr(popup_id.data(), popup_id.size(), data.OpenParentId)) {
      // The argument is the number of levels to keep: a match at level 1 keeps level 0 and closes
      // the match with everything opened above it.
      ImGui::ClosePopupToLevel(level, true);
      return;
    }
  }
}

}  // namespace

// Draws a button for one row of the command table. Activation only pushes a request to the panel's
// queue; the command does not run inside this function. An id without a row draws nothing.
void add_command_button(const PanelContext& panel, CommandId command_id) {
  const CommandDescriptor* row = find_command(command_id);
  if (row == nullptr) return;
  const bool enabled = is_command_available(*row, panel.document, panel.document.selection);
  const std::string title = tr_or_fallback(panel.localizer, format_action_title_key(*row), row->label);
  const std::string description =
      tr_or_fallback(panel.localizer, format_action_description_key(*row), row->description);
  const ImVec2 natural = ImGui::CalcTextSize(title.c_str(), nullptr, true);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  // At least 54 by 30, growing with the translated title. With a padding of 4, a title 40 wide
  // stays at 54 and one 60 wide gives 68.
  const ImVec2 size(std::max(54.0f, natural.x + 2.0f * padding.x), std::max(30.0f, natural.y + 2.0f * padding.y));
  // The command id keeps two buttons apart when their translated titles are equal.
  ImGui::PushID(static_cast<int>(command_id));
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(title.c_str(), size);
  ImGui::EndDisabled();
  ImGui::PopID();
  const ItemResponse response = attach_hover_help(last_item_response(clicked), description);
  if (!response.clicked && !response.activated_by_keyboard) return;
  panel.requests.push(request::RunCommand{command_id});
  // Has no effect when that popup is not open, so the button also works outside it.
  close_popup_named("rulka_symmetry_controls");
}

namespace {
// The glyph and the count, or the glyph alone.
IconValueText primitive_button_text(std::uint8_t icon_id, std::uint16_t segments, bool show_count, ImU32 color) {
  IconValueText text = icon_value_text(icon_id, std::to_string(segments), color);
  // Clearing the text also drops the leading space from icon_value_text, so a button without its
  // count is only as wide as the glyph and the padding.
  if (!show_count) text.text.clear();
  return text;
}
}  // namespace

float glyph_button_width(std::string_view code_point, float size) {
  const IconText glyph = icon_text_regular(code_point);
  ImFont* font = glyph.font != nullptr ? glyph.font : ImGui::GetFont();
  // A size of zero or less means the font's own size.
  const float at = size > 0.0f ? size : font->FontSize;
  return font->CalcTextSizeA(at, FLT_MAX, 0.0f, glyph.text.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// Gives the width that add_primitive_menu_button uses for its own hit area, so a caller can lay
// out a row beforehand. The colour does not affect the size, hence zero.
float primitive_menu_button_width(std::uint8_t icon_id, std::uint16_t segments, bool show_count) {
  const IconValueText text = primitive_button_text(icon_id, segments, show_count, ImU32{0});
  return icon_value_text_size(text).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// Inside a popup this is a submenu entry, elsewhere a button with a drop-down. Segments and
// thickness are edited in place, and the result is true only in the frame in which the create
// entry is chosen. Help mode uses the button form everywhere and opens no options, which leaves
// the click to the help target.
bool add_primitive_menu_button(const Localizer& localizer, std::uint8_t icon_id, std::string_view name_id,
                               std::string_view hover_label, std::uint16_t& segments, float* thickness,
                               bool show_count) {
  const IconValueText text = primitive_button_text(icon_id, segments, show_count, text_color());
  const ImVec2 content = icon_value_text_size(text);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const ImVec2 size(content.x + 2.0f * padding.x, std::max(28.0f, content.y + 2.0f * padding.y));
  ImGuiWindow& window = *ImGui::GetCurrentWindow();
  const bool in_menu = (window.Flags & ImGuiWindowFlags_Popup) != 0;
  const bool help = is_help_mode_on(context());

  ImGui::PushID(name_id.data(), name_id.data() + name_id.size());
  bool create = false;
  // The struct carries pointers to locals and arguments; this works because the options are drawn
  // before the function returns.
  const auto options = [&] {
    show_primitive_options(PrimitiveOptions{&localizer, name_id, &segments, &create, thickness});
  };
  if (in_menu && !help) {
    // ImGui's submenu entry draws its own label: the glyph and the count.
    const std::string label = text.icon.text + text.text + "##menu";
    const bool open = ImGui::BeginMenu(label.c_str());
    (void)attach_hover_help_text(last_item_response(false), hover_label);
    if (open) {
      options();
      ImGui::EndMenu();
    }
  } else {
    const bool clicked = hit_area("##menu_button", size);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList& draw_list = *ImGui::GetWindowDrawList();
    draw_list.AddRectFilled(min, max, button_fill(), ImGui::GetStyle().FrameRounding);
    draw_icon_value_text(draw_list, ImVec2(min.x + padding.x, std::floor((min.y + max.y - content.y) * 0.5f)), text);
    const ItemResponse response = attach_hover_help_text(last_item_response(clicked), hover_label);
    // Opening and beginning the popup must happen under the same pushed name_id, which also
    // separates the equal "##options" ids of different buttons.
    if (!help && (response.clicked || response.activated_by_keyboard)) ImGui::OpenPopup("##options");
    // A drop-down menu: under its button, not at the pointer.
    ImGui::SetNextWindowPos(ImVec2(min.x, max.y), ImGuiCond_Appearing);
    if (!help && ImGui::BeginPopup("##options")) {
      options();
      ImGui::EndPopup();
    }
  }
  ImGui::PopID();
  return create;
}

ItemResponse muted_label(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColor);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ItemResponse response = last_item_response(false);
  response.senses_click = false;
  return response;
}

// Values are limited before the conversion, as casting an out-of-range number would not give a
// usable byte. Above 1 gives 255, negative numbers and NaN give 0, and 0.5 gives 127.5, rounded to
// 128.
std::uint8_t unit_to_byte(float x) {
  if (x > 1.0f) return 255;
  if (!(x > 0.0f)) return 0;  // also NaN
  return static_cast<std::uint8_t>(std::lround(x * 255.0f));
}

// Transparency is judged after rounding: an alpha of 0.001 becomes 0.255, then 0, and the whole
// colour is zeroed.
Rgba8 material_display_color(const Material& material) {
  const Rgba8 c{unit_to_byte(material.color.r), unit_to_byte(material.color.g), unit_to_byte(material.color.b),
                unit_to_byte(material.color.a)};
  // ImGui blends with straight alpha, so a translucent swatch keeps its
  // unmultiplied channels; a transparent one is all zero.
  if (c.a == 0) return Rgba8{};
  return c;
}

// The space put before the value separates it from the icon and counts towards the measured width.
IconValueText icon_value_text(std::uint8_t icon_id, std::string_view value, ImU32 color) {
  IconValueText text;
  text.icon = icon_text_regular(icon_glyph(icon_id));
  text.text.assign(1, ' ');  // not = " ": GCC 12 at -O3 reports a false -Wrestrict
  text.text += value;
  text.color = color;
  return text;
}

namespace {
ImFont* or_current(ImFont* font) { return font != nullptr ? font : ImGui::GetFont(); }
}  // namespace

// Widths add up and the taller part sets the height. The fonts and the sizes 16 and 13 must stay
// the same as in draw_icon_value_text, or the button no longer fits its content.
ImVec2 icon_value_text_size(const IconValueText& text) {
  const ImVec2 icon = or_current(text.icon.font)->CalcTextSizeA(16.0f, FLT_MAX, 0.0f, text.icon.text.c_str());
  const ImVec2 value =
      or_current(current_ui_fonts().proportional)->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, text.text.c_str());
  return ImVec2(icon.x + value.x, std::max(icon.y, value.y));
}

namespace {
// Centres the lower part against the taller one: an icon 16 high beside text 13 high moves the
// text down by 1.5 pixels.
void draw_icon_value_text(ImDrawList& draw_list, ImVec2 top_left, const IconValueText& text) {
  ImFont* icon_font = or_current(text.icon.font);
  ImFont* text_font = or_current(current_ui_fonts().proportional);
  const ImVec2 icon = icon_font->CalcTextSizeA(16.0f, FLT_MAX, 0.0f, text.icon.text.c_str());
  const ImVec2 value = text_font->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, text.text.c_str());
  const float height = std::max(icon.y, value.y);
  draw_list.AddText(icon_font, 16.0f, ImVec2(top_left.x, top_left.y + (height - icon.y) * 0.5f), text.color,
                    text.icon.text.c_str());
  draw_list.AddText(text_font, 13.0f, ImVec2(top_left.x + icon.x, top_left.y + (height - value.y) * 0.5f), text.color,
                    text.text.c_str());
}

// Writes the choices through the pointers in options, which must be valid except for thickness,
// where null leaves out that section. Presets keep the popup open so that several can be tried.
// The create entry is worded before the presets run, so it shows a new count from the next frame.
void show_primitive_options(const PrimitiveOptions& options) {
  const Localizer& localizer = *options.localizer;
  const std::string create = tr_primitive_create_summary(localizer, options.name_id, *options.segments);
  if (ImGui::MenuItem(create.c_str())) *options.create_requested = true;
  ImGui::Separator();
  for (std::uint16_t n : kSegmentPresets) {
    const std::string label = tr_with_number(localizer, "primitive-segments", "segments", n);
    ImGui::PushID(n);
    if (ImGui::Selectable(label.c_str(), *options.segments == n, ImGuiSelectableFlags_DontClosePopups)) {
      *options.segments = n;
    }
    ImGui::PopID();
  }
  if (options.thickness == nullptr) return;
  ImGui::Separator();
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColor);
  ImGui::TextUnformatted(tr(localizer, "primitive-thickness").c_str());
  ImGui::PopStyleColor();
  for (float t : kThicknessPresets) {
    char label[16];
    std::snprintf(label, sizeof label, "%.2f", static_cast<double>(t));
    // Compared with a tolerance of half a hundredth, in line with the two decimals shown: 0.104
    // marks the 0.10 entry and 0.106 does not.
    if (ImGui::Selectable(label, std::fabs(*options.thickness - t) < 0.005f, ImGuiSelectableFlags_DontClosePopups)) {
      *options.thickness = t;
    }
  }
}
}  // namespace

// Names the gesture by the id of the widget being held, or 0 without a context or when nothing was
// held in this frame or the last. After a slider is released its id is still returned for that
// frame, and 0 follows one frame later.
GestureId held_control() {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr) return 0;
  // A control let go in this frame (Return or Escape in a field, a released
  // slider) may still change its value: that change ends its own gesture.
  return context->ActiveId != 0 ? context->ActiveId : context->ActiveIdPreviousFrame;
}

}  // namespace rulka::ui
