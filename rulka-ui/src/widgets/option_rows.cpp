/*
 * Draws the option rows of the panels: captions, value boxes, sliders, chips, the colour row and
 * small read-only info rows. add_slider_row is the centre: it draws the label, an optional value
 * box and the slider, then passes the one edit that counts through the row's gesture before
 * storing it. Typing in a box takes a detour through typed_box_bits, which keeps a half-typed
 * number in ImGui's storage until the entry ends. Fields are written only on a change, and the
 * rows return whether there was one.
 */
#include "rulka/ui/widgets/option_rows.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

constexpr float kValueBoxWidth = 72.0f;
constexpr float kValueBoxHeight = 24.0f;
constexpr float kSmallText = 11.0f;

std::string format_decimals(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 9), value);
  return buffer;
}

// The caption on the left of a row, vertically centred on a row of
// `height`.
void row_caption(std::string_view caption, float height) {
  // A row 24 high with text 13 high starts the caption 5.5 lower. The cursor returns to the row's
  // top afterwards, so the next item is not shifted too.
  const float offset = std::max(0.0f, (height - ImGui::GetTextLineHeight()) * 0.5f);
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPosY(at.y + offset);
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColor);
  ImGui::TextUnformatted(caption.data(), caption.data() + caption.size());
  ImGui::PopStyleColor();
  ImGui::SameLine();
  ImGui::SetCursorPosY(at.y);
}

// Moves the cursor so that an item of `width` ends at the right edge.
void align_right(float width) {
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // Never moves left: when the item is wider than the space left, it starts where the cursor is
  // and runs over the edge.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
}

// Frame padding that makes a value box exactly 24 high.
ImVec2 value_box_padding() {
  // ImGui makes a frame as high as its font plus twice this padding, so a 14 point font needs 5.
  const float pad_y = std::max(0.0f, (kValueBoxHeight - ImGui::GetFontSize()) * 0.5f);
  return ImVec2(ImGui::GetStyle().FramePadding.x, pad_y);
}

std::string float_format(int decimals) { return "%." + std::to_string(std::clamp(decimals, 0, 9)) + "f"; }

// Text at `size` points in `color` from `font`, laid out as an item of
// `cell` (centred in it when `center`). With `wrap`, lines break at the
// remaining width and the item grows to hold them.
void small_text(ImFont* font, float size, std::string_view text, ImU32 color, ImVec2 cell, bool center,
                bool wrap = false) {
  // A null font means the current one.
  ImFont* used = font != nullptr ? font : ImGui::GetFont();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float wrap_width = wrap ? std::max(ImGui::GetContentRegionAvail().x, 1.0f) : 0.0f;
  const ImVec2 extent = used->CalcTextSizeA(size, FLT_MAX, wrap_width, text.data(), text.data() + text.size());
  // A zero in cell takes the text's own extent. With wrap, a given height is only a minimum and
  // grows with the lines.
  const ImVec2 box(cell.x > 0.0f ? cell.x : extent.x,
                   cell.y > 0.0f ? std::max(cell.y, wrap ? extent.y : 0.0f) : extent.y);
  const ImVec2 pos = center ? ImVec2(at.x + (box.x - extent.x) * 0.5f, at.y + (box.y - extent.y) * 0.5f) : at;
  ImGui::GetWindowDrawList()->AddText(used, size, pos, color, text.data(), text.data() + text.size(), wrap_width);
  // Text on the draw list takes no room in the layout; this item reserves it, so SameLine and the
  // next row work.
  ImGui::Dummy(box);
}

void info_row_start(std::string_view glyph, std::string_view caption) {
  // Held until info_row_end, so the spacing of 6 also applies between the values that follow. Each
  // start needs its end.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
  const IconText icon = icon_text_regular(glyph);
  small_text(icon.font, 13.0f, icon.text, kInfoCaptionColor, ImVec2(14.0f, 14.0f), true);
  ImGui::SameLine();
  small_text(nullptr, kSmallText, caption, kInfoCaptionColor, ImVec2(52.0f, 13.0f), true);
  ImGui::SameLine();
}

void info_row_end() { ImGui::PopStyleVar(); }

}  // namespace

// Zero subdivisions count as one: 0 gives a step of 1, 4 gives 0.25.
float grid_step(std::uint32_t subdivisions) {
  return 1.0f / static_cast<float>(std::max<std::uint32_t>(subdivisions, 1));
}

// Finds the first power of ten that makes the step whole: 0.25 becomes 2.5 and then 25, so two
// decimals. The tolerance absorbs float error, and 6 is the answer when 0 to 5 do not suffice.
int step_decimals(float step) {
  float scale = 1.0f;
  for (int d = 0; d <= 5; ++d) {
    const float scaled = step * scale;
    if (std::fabs(scaled - std::round(scaled)) < 0.00001f) return d;
    scale *= 10.0f;
  }
  return 6;
}

// Fewer decimals as the number grows, whatever its sign: 9.5 gives "9.50", 12.34 gives "12.3" and
// 150.4 gives "150", each followed by the unit.
std::string format_length(float length, std::string_view unit_suffix) {
  const float magnitude = std::fabs(length);
  const int decimals = magnitude >= 100.0f ? 0 : magnitude >= 10.0f ? 1 : 2;
  std::string text = format_decimals(static_cast<double>(length), decimals);
  text += ' ';
  text += unit_suffix;
  return text;
}

std::string_view unit_suffix(ProjectUnit unit) {
  switch (unit) {
    case ProjectUnit::millimeters: return "mm";
    case ProjectUnit::centimeters: return "cm";
    case ProjectUnit::meters: return "m";
    case ProjectUnit::inches: return "in";
  }
  return "m";
}

// The order decides which rule has the last word. Clamping last keeps the result between min and
// max even if a bound is off the grid; clamping first lets the snap settle the final value. min
// must not exceed max.
float sanitize_changed_value(float previous, float changed, const FloatOption& option) {
  double value = changed;
  if (!std::isfinite(value)) {
    // Just one order turns an entry that is not finite into 0 and carries on; the others keep the
    // previous value.
    if (option.order != SanitizeOrder::finite_snap_clamp) return previous;
    value = 0.0;
  }
  const double lo = option.min;
  const double hi = option.max;
  switch (option.order) {
    case SanitizeOrder::finite_snap_clamp:
    case SanitizeOrder::snap_clamp:
      value = std::clamp(snap_to_step(value, static_cast<double>(option.step)), lo, hi);
      break;
    case SanitizeOrder::clamp_snap:
      value = snap_to_step(std::clamp(value, lo, hi), static_cast<double>(option.step));
      break;
  }
  return static_cast<float>(value);
}

ItemResponse add_option_chip(const std::string& text, bool selected, float width, float height) {
  const ImU32 fill = selected ? kAccentColor : kChipFill;
  const ImU32 outline = selected ? kAccentColor : kChipOutline;
  ImGui::PushStyleColor(ImGuiCol_Button, fill);
  // Hovered and pressed use the same fill, so a chip's colour tells only whether it is selected.
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
  ImGui::PushStyleColor(ImGuiCol_Border, outline);
  ImGui::PushStyleColor(ImGuiCol_Text, selected ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.5f, 0.5f));
  const bool clicked = ImGui::Button(text.c_str(), ImVec2(width, height));
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(5);
  return last_item_response(clicked);
}

// Shares the row among count chips with gaps of 6: 300 for four chips gives (300 - 18) / 4 = 70.5.
// count must be at least 1.
float chip_width(int count) {
  const float available = ImGui::GetContentRegionAvail().x;
  return (available - 6.0f * static_cast<float>(count - 1)) / static_cast<float>(count);
}

namespace {

// What a user's change leaves in the field.
float changed_value(float value, float edited, const SliderRow& row, SliderGesture gesture) {
  const FloatOption& range = row.range;
  switch (gesture) {
    // std::clamp needs ordered bounds, so a max below min is treated as min.
    case SliderGesture::clamp: return std::clamp(edited, range.min, std::max(range.min, range.max));
    case SliderGesture::snap_from_minimum: {
      // The grid starts at the minimum, not at zero: with min 1 and step 4, an edit of 8 is 1.75
      // steps up, rounds to 2 and gives 9. The step must not be zero.
      const float snapped = range.min + std::round((edited - range.min) / range.step) * range.step;
      // The last step can pass a maximum that is off the grid.
      return std::clamp(snapped, range.min, range.max);
    }
    case SliderGesture::sanitize: return sanitize_changed_value(value, edited, range);
  }
  return value;
}

void row_label(const SliderRow& row) {
  switch (row.layout) {
    case SliderLayout::label_above:
      if (row.muted_label) {
        (void)muted_label(row.label);
      } else {
        ImGui::TextUnformatted(row.label.data(), row.label.data() + row.label.size());
      }
      break;
    case SliderLayout::label_beside:
      ImGui::TextUnformatted(row.label.data(), row.label.data() + row.label.size());
      ImGui::SameLine(row.column);
      break;
    case SliderLayout::value_box: row_caption(row.label, kValueBoxHeight); break;
  }
}

// The decimals, up to `most`, that show `value` as it is.
int shown_decimals(float value, int most) {
  // Infinity and NaN have no decimals to look for.
  if (!std::isfinite(value)) return 0;
  double scaled = static_cast<double>(value);
  for (int decimals = 0; decimals < most; ++decimals) {
    // 0.125 becomes 1.25, 12.5 and then 125, so three decimals. The tolerance accepts values such
    // as 0.1 that a float cannot hold exactly.
    if (std::fabs(scaled - std::round(scaled)) < 1e-4) return decimals;
    scaled *= 10.0;
  }
  return most;
}

}  // namespace

// Call it straight after the box, in every frame, as it works on the last item. It holds back
// edits while the box is being typed in and returns true once, in the frame a typed number is
// entered. Values travel as raw bits so that one function can serve different number types.
bool typed_box_bits(bool& changed, std::uint64_t& bits) {
  const ImGuiID id = ImGui::GetItemID();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The item's id seeds the keys, so each box has its own entries in the window's storage.
  const ImGuiID typing_key = ImHashStr("typing", 0, id);
  const ImGuiID pending_key = ImHashStr("pending", 0, id);
  const ImGuiID low_key = ImHashStr("low", 0, id);
  const ImGuiID high_key = ImHashStr("high", 0, id);
  if (ImGui::TempInputIsActive(id)) {
    storage->SetBool(typing_key, true);
    if (changed) {
      storage->SetBool(pending_key, true);
      // The storage holds 32-bit integers, so the value is kept in two halves and joined again
      // below.
      storage->SetInt(low_key, static_cast<int>(static_cast<std::uint32_t>(bits)));
      storage->SetInt(high_key, static_cast<int>(static_cast<std::uint32_t>(bits >> 32)));
    }
    // The caller sees no change yet, which keeps unfinished input out of the field.
    changed = false;
    return false;
  }
  // Not typed in this frame or the last: a drag, or no edit at all, passes through with changed as
  // it was.
  if (!storage->GetBool(typing_key, false)) return false;
  // The frame the typing ended: Return or a click elsewhere enters the
  // number; Escape gives back the text the box had, which changes nothing.
  storage->SetBool(typing_key, false);
  const bool pending = storage->GetBool(pending_key, false);
  storage->SetBool(pending_key, false);
  // The box reported the final value itself in this frame, so the stored one is not needed.
  if (changed) return true;
  // Opening the box and leaving it without an edit is no entry either.
  if (!pending || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return false;
  bits = static_cast<std::uint32_t>(storage->GetInt(low_key, 0)) |
         (std::uint64_t{static_cast<std::uint32_t>(storage->GetInt(high_key, 0))} << 32);
  changed = true;
  return true;
}

bool add_slider_row(float& value, const SliderRow& row) {
  const FloatOption& range = row.range;
  if (!row.id_scope.empty()) ImGui::PushID(row.id_scope.data(), row.id_scope.data() + row.id_scope.size());
  row_label(row);
  bool box_changed = false;
  bool typed = false;
  // The box edits a copy. value stays untouched until the edit has passed the checks at the end.
  float boxed = value;
  if (row.layout == SliderLayout::value_box) {
    align_right(kValueBoxWidth);
    ImGui::SetNextItemWidth(kValueBoxWidth);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, value_box_padding());
    // A typed value off the grid shows as typed, up to four decimals.
    const int decimals =
        range.decimals >= 0 ? range.decimals : std::max(step_decimals(range.step), shown_decimals(value, 4));
    // DragFloat's speed falls back to 0.01 when the step is zero. NoRoundToFormat keeps digits
    // that the shown format would cut off.
    box_changed = ImGui::DragFloat("##box", &boxed, range.step > 0.0f ? range.step : 0.01f, range.min, range.max,
                                   float_format(decimals).c_str(), ImGuiSliderFlags_NoRoundToFormat);
    typed = typed_box_value(box_changed, boxed);
    ImGui::PopStyleVar();
  }
  ImGui::BeginDisabled(!row.enabled);
  ImGui::SetNextItemWidth(row.width);
  // The slider starts from this frame's box edit, so both controls show the same number at once.
  float slid = box_changed ? boxed : value;
  // The snap works on the distance from the minimum, which needs a finite number to start from.
  if (row.gesture == SliderGesture::snap_from_minimum && !std::isfinite(slid)) slid = range.min;
  const std::string slider_id(row.slider_id);
  const bool slider_changed = ImGui::SliderFloat(slider_id.c_str(), &slid, range.min, range.max, row.format, row.flags);
  // Help has to work on a disabled row as well, which ImGui's hover test would otherwise leave
  // out.
  if (!row.help.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) show_tooltip_text(row.help);
  ImGui::EndDisabled();
  if (!row.id_scope.empty()) ImGui::PopID();
  if (!box_changed && !slider_changed) return false;
  // If both report a change in one frame the slider wins, and its gesture applies. A box without a
  // gesture of its own uses the slider's.
  const float edited = slider_changed ? slid : boxed;
  SliderGesture gesture = slider_changed ? row.gesture : row.box_gesture.value_or(row.gesture);
  // A typed number is what was asked for: kept as typed, only brought into
  // the range. Snapping is for dragging.
  // Whole-number fields (degrees, shown without decimals) still round.
  if (typed && !slider_changed && range.decimals != 0) {
    if (!std::isfinite(edited)) return false;
    const float kept = std::clamp(edited, range.min, std::max(range.min, range.max));
    // Entering the number that is already there is not a change.
    if (kept == value) return false;
    value = kept;
    return true;
  }
  // The tool panels' orders without the finite step refuse an entry that
  // is not finite (ImGui reads a typed 1e39 as infinity).
  if (gesture == SliderGesture::sanitize && !std::isfinite(edited) && range.order != SanitizeOrder::finite_snap_clamp) {
    return false;
  }
  value = changed_value(value, edited, row, gesture);
  return true;
}

// The label doubles as the id scope, because such rows share the id "##box" and would otherwise
// act as one control in the same window.
SliderRow value_box_row(std::string_view label, const FloatOption& range) {
  return SliderRow{.label = label,
                   .range = range,
                   .gesture = SliderGesture::sanitize,
                   .layout = SliderLayout::value_box,
                   .id_scope = label,
                   .flags = ImGuiSliderFlags_NoRoundToFormat};
}

// The slider takes up the box's edit from the same frame and has the last word if it moves.
bool add_integer_value_row(std::string_view caption, int& value, int min, int max, float drag_speed, bool with_slider) {
  ImGui::PushID(caption.data(), caption.data() + caption.size());
  row_caption(caption, kValueBoxHeight);
  align_right(kValueBoxWidth);
  ImGui::SetNextItemWidth(kValueBoxWidth);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, value_box_padding());
  int edited = value;
  bool changed = ImGui::DragInt("##box", &edited, drag_speed, min, max, "%d", ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopStyleVar();
  if (with_slider) {
    // A tiny negative width makes the slider reach the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    int slid = edited;
    if (ImGui::SliderInt("##slider", &slid, min, max, "")) {
      edited = slid;
      changed = true;
    }
  }
  ImGui::PopID();
  if (!changed) return false;
  // Clamped once more for both controls, so value stays within min and max however the edit came
  // about; min must not exceed max.
  value = std::clamp(edited, min, max);
  return true;
}

// Stored colours have alpha multiplied in, while the picker works on plain ones. A red byte of 64
// at alpha 128 is shown as 0.5, and 0.5 times that alpha returns to 64.
bool show_color_row(const Localizer& localizer, std::array<std::uint8_t, 4>& color) {
  const std::string caption = tr(localizer, "paint-color");
  ImGui::PushID("paint-color");
  row_caption(caption, ImGui::GetFrameHeight());
  align_right(ImGui::GetFrameHeight());
  // Premultiplied bytes to the straight colour the picker edits.
  const float alpha = static_cast<float>(color[3]) / 255.0f;
  float straight[4];
  for (int i = 0; i < 3; ++i) {
    // At alpha 0 the original colour cannot be recovered, so black is shown instead of dividing by
    // zero. A colour byte larger than alpha would go past 1 and is limited.
    straight[i] = alpha > 0.0f ? std::min(1.0f, static_cast<float>(color[i]) / 255.0f / alpha) : 0.0f;
  }
  straight[3] = alpha;
  const bool changed = ImGui::ColorEdit4("##color", straight,
                                         ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                             ImGuiColorEditFlags_AlphaPreviewHalf | ImGuiColorEditFlags_AlphaBar);
  // Bytes are rewritten only after an edit, so merely showing the row cannot shift them by
  // rounding.
  if (changed) {
    const float a = std::clamp(straight[3], 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) color[i] = unit_to_byte(std::clamp(straight[i], 0.0f, 1.0f) * a);
    color[3] = unit_to_byte(a);
  }
  ImGui::PopID();
  return changed;
}

void show_info_row(std::string_view glyph, std::string_view caption, std::string_view value) {
  info_row_start(glyph, caption);
  // Wrapped: the panel is sized for its status row, and a long operation
  // message would otherwise run out of sight past its edge.
  small_text(nullptr, kSmallText, value, kInfoValueColor, ImVec2(0.0f, 13.0f), false, true);
  info_row_end();
}

// Same layout and wrapping as show_info_row, with the value in the accent colour.
void show_info_row_accent(std::string_view glyph, std::string_view caption, std::string_view value) {
  info_row_start(glyph, caption);
  small_text(nullptr, kSmallText, value, kAccentColor, ImVec2(0.0f, 13.0f), false, true);
  info_row_end();
}

namespace {
// "X 1.25" or, in degrees, "Y 45°".
std::string axis_value_text(char axis, float value, bool degrees) {
  // Degrees are rounded to whole numbers, so 44.6 reads "45°"; other values keep two decimals.
  std::string text(1, axis);
  text += ' ';
  text += format_decimals(static_cast<double>(value), degrees ? 0 : 2);
  if (degrees) text += "\u00B0";
  return text;
}
}  // namespace

void show_info_row_xyz(std::string_view glyph, std::string_view caption, const Vector3& value, bool degrees) {
  info_row_start(glyph, caption);
  const float axes[3] = {value.x, value.y, value.z};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine();
    // Each axis is an item of its own because each has its own colour. Adding i to 'X' gives X, Y
    // and Z, and the values stay on one line without wrapping.
    small_text(nullptr, kSmallText, axis_value_text(static_cast<char>('X' + i), axes[i], degrees), kAxisValueColors[i],
               ImVec2(0.0f, 13.0f), false);
  }
  info_row_end();
}

}  // namespace rulka::ui
