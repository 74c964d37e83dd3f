#pragma once
// The shared buttons and labels of the interface. Free functions over the
// current ImGui window, called every frame; none keeps state of its own.
// Labels arrive translated: a label is also the hover text and the text by
// which help mode finds the control's topic (attach_hover_help_text).
//
// Clicked means a primary-button click or the keyboard activation of the
// focused control. In help mode a control with a help topic reports no
// click: its click opens the topic instead.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "rulka/core/document/material.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/requests.hpp"

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

inline constexpr ImU32 kAccentColor = IM_COL32(255, 214, 51, 255);
inline constexpr ImU32 kMutedColor = IM_COL32(151, 154, 161, 255);
// The info chips' grey: (148, 148, 148, 148) premultiplied is white at alpha 148.
inline constexpr ImU32 kChipGrey = IM_COL32(255, 255, 255, 148);
// The idle mode-button glyph, (224, 224, 224, 224) premultiplied, as ImGui's
// straight alpha: 255 * 224 / 224 per channel.
inline constexpr ImU32 kIdleGlyphColor = IM_COL32(255, 255, 255, 224);
inline constexpr ImU32 kDarkButtonFill = IM_COL32(34, 36, 41, 255);
inline constexpr ImU32 kDarkButtonStroke = IM_COL32(48, 50, 56, 255);
inline constexpr ImU32 kPrimaryStroke = IM_COL32(179, 146, 30, 255);
// The outline of a check box's square, the muted text grey.
inline constexpr ImU32 kCheckboxOutline = kMutedColor;

// The tint of mode-button icons 46..55, packed as: low byte 1 when tinted,
// then red, green, blue from low to high.
std::optional<ImU32> mode_button_tint(std::uint8_t icon_id);

// In help mode, a label with a topic makes the control a help target (its
// click requests the topic and is cleared); otherwise the label is shown as
// a tooltip while the control is hovered.
ItemResponse attach_hover_help_text(ItemResponse response, std::string_view label);
inline ItemResponse attach_hover_help(ItemResponse response, const std::string& label) {
  return attach_hover_help_text(response, label);
}

// Square glyph button of the viewport bars: 40 x 36, radius 8; icons 50..55
// 30 x 28, radius 6. Icons 50 and 53 are painted, not drawn from the font.
bool add_mode_button(std::uint8_t icon_id, std::string_view label, bool selected);
// 32 x 28 glyph button; icon 0 is the camera toggle.
ItemResponse add_icon_button(std::uint8_t icon_id, std::string_view label);
// Camera outline button, at least 32 x 28 (large 40 x 40).
ItemResponse add_toggle_button(std::string_view label, bool selected, bool enabled, bool large);
// Glyph button at least 36 x 30; enabled in help mode whatever `enabled` says.
bool add_icon_toggle_button(std::uint8_t icon_id, std::string_view label, bool selected, bool enabled);
// A glyph at 13 px in `color`, centred in a 14 x 14 label (not a button).
ItemResponse add_small_icon_button(std::string_view glyph, ImU32 color);
// The large sidebar button: exactly width x 44.
ItemResponse paint_primary_button(std::string_view glyph, std::optional<std::string_view> label, ImU32 color,
                                  bool primary, bool enabled, std::string_view hover_text, float width);
// The sidebar's primary button: with a label as wide as the region, without
// one 44 wide and centred in it (the leading space rounded to 1/32 point).
ItemResponse add_primary_button(std::string_view glyph, std::optional<std::string_view> label, ImU32 tint, bool primary,
                                bool enabled, std::string_view hover_text);
// A command's button, at least 54 x 30: its translated action title, the
// description as hover text, disabled while the command is unavailable. A
// click runs the command and closes the symmetry popup (whose rows use it).
// An id without a command row draws nothing.
void add_command_button(const PanelContext& panel, CommandId command_id);

// The toolbar button of a primitive with options: its icon and segment count
// (the icon alone without `show_count`, where the toolbar is short of room).
// A click opens the primitive options menu (a submenu when already inside a
// menu); in help mode it is a plain button and opens nothing. `thickness` is
// given for the torus only. Returns whether the menu asked to create.
bool add_primitive_menu_button(const Localizer& localizer, std::uint8_t icon_id, std::string_view name_id,
                               std::string_view hover_label, std::uint16_t& segments, float* thickness,
                               bool show_count = true);
// The width that button takes with the current frame padding.
float primitive_menu_button_width(std::uint8_t icon_id, std::uint16_t segments, bool show_count);

// The width of an ordinary button showing `code_point` of the regular icon
// font (at `size` points; 0: the font's own size), with the current frame
// padding: what the glyph buttons of the rows and bars take.
float glyph_button_width(std::string_view code_point, float size = 0.0f);

// A label in the muted colour.
ItemResponse muted_label(std::string_view text);

// `text` as it fits `max_width` at `size` px of `font`: whole, or cut at a
// UTF-8 boundary with "…" appended.
std::string fit_text(ImFont* font, float size, std::string_view text, float max_width);

// A padded tooltip showing `text` as written.
void show_tooltip_text(std::string_view text);

// A check box whose box stands out from the panel: ImGui fills it with the
// frame colour of text fields, which is darker than the panel.
bool add_checkbox(const char* label, bool* value);

// 8-bit RGBA with straight alpha, as ImGui takes colours.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};
// A float channel 0..1 to a byte: above 1 gives 255, NaN and below 0 give 0,
// else rounded to nearest.
std::uint8_t unit_to_byte(float x);
// The swatch colour of a material; alpha 0 is fully transparent (all zero).
// The stored values are display values: no gamma conversion.
Rgba8 material_display_color(const Material& material);
inline ImU32 to_im_color(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// A glyph at 16 px in "phosphor-regular", a space and a text at 13 px in the
// proportional font, in one colour, on one line.
struct IconValueText {
  IconText icon;
  std::string text;  // with its leading space
  ImU32 color = 0;
};
IconValueText icon_value_text(std::uint8_t icon_id, std::string_view value, ImU32 color);
ImVec2 icon_value_text_size(const IconValueText& text);

// A glyph drawn at `size` px from `font` (the current font when null).
void draw_glyph(ImDrawList& draw_list, ImFont* font, float size, ImVec2 center, ImU32 color, std::string_view glyph);

// The menu of a primitive's menu button: create entry, segment presets and,
// for the torus, thickness presets.
struct PrimitiveOptions {
  const Localizer* localizer = nullptr;
  std::string_view name_id;  // "toolbar-cylinder" ...
  std::uint16_t* segments = nullptr;
  bool* create_requested = nullptr;
  float* thickness = nullptr;  // torus only
};

inline constexpr std::uint16_t kSegmentPresets[] = {8, 12, 16, 24, 32, 48, 64, 96};
inline constexpr float kThicknessPresets[] = {0.12f, 0.20f, 0.28f, 0.36f, 0.44f};

// The control the pointer or keyboard holds now (ImGui's active item), or
// the one let go in this frame, the gesture a drag-type edit belongs to; 0
// for none or outside a frame.
GestureId held_control();

}  // namespace rulka::ui
