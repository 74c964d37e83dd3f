#pragma once
// The rows every tool panel, popup and info overlay is built from: value
// rows (a 72 x 24 value box over a slider spanning the panel), option chips,
// the colour row and the info rows, and the number rules they share.
//
// Rows keep no state and change only the value handed to them, and only
// when the user changed it this frame: drawing alone never snaps, clamps or
// writes a value (a stored 0.1 on a grid of 0.25 stays 0.1 until touched).
//
//   const FloatOption extrude{-4, 4, grid_step(ui.tools.grid_subdivisions), SanitizeOrder::finite_snap_clamp};
//   if (add_slider_row(ui.tools.extrude.amount, value_box_row(tr(loc, "extrude-amount"), extrude))) {
//     set_preview(...);
//   }
#include <imgui.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/ui/base/help_targets.hpp"

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

inline constexpr ImU32 kChipFill = IM_COL32(43, 45, 51, 255);
inline constexpr ImU32 kChipOutline = IM_COL32(57, 59, 66, 255);
inline constexpr ImU32 kInfoCaptionColor = IM_COL32(255, 255, 255, 148);
inline constexpr ImU32 kInfoValueColor = IM_COL32(255, 255, 255, 224);
inline constexpr ImU32 kAxisValueColors[3] = {IM_COL32(242, 52, 48, 255), IM_COL32(63, 211, 92, 255),
                                              IM_COL32(67, 127, 255, 255)};

// ---- Numbers

// The snap grid's step: 1 / subdivisions (0 subdivisions read as 1).
float grid_step(std::uint32_t subdivisions);
// The fewest decimals d in 0..5 at which step * 10^d is within 1e-5 of a
// whole number (32-bit floats); 6 when none is.
int step_decimals(float step);
// value / step rounded half away from zero, times step, in the precision
// of the arguments (the option rows snap in 64-bit floats, the handles in
// 32-bit ones); the value itself when step is not above 0.
template <class F>
F snap_to_step(F value, F step) {
  if (!(step > F(0))) return value;
  return std::round(value / step) * step;  // std::round: halves away from zero
}
// A length in the project unit: no decimals from 100 up, one from 10 up,
// else two; "12.5 cm".
std::string format_length(float length, std::string_view unit_suffix);
// "mm", "cm", "m", "in".
std::string_view unit_suffix(ProjectUnit unit);

// ---- Sanitising a user-changed value

// The order in which a changed value is put on its step and into its range.
enum class SanitizeOrder : std::uint8_t {
  finite_snap_clamp,  // not finite -> 0, snap, clamp
  snap_clamp,         // snap, clamp
  clamp_snap,         // clamp, then snap (the result stays a multiple)
};

struct FloatOption {
  float min = 0.0f;
  float max = 1.0f;
  float step = 0.0f;  // 0: no step
  SanitizeOrder order = SanitizeOrder::finite_snap_clamp;
  int decimals = -1;  // shown in the box; -1: step_decimals(step)
};

// The value a user change leaves in the field. A non-finite entry in an
// order without the finite step (ImGui reads a typed 1e39 as infinity)
// leaves the field at `previous`.
float sanitize_changed_value(float previous, float changed, const FloatOption& option);

// ---- Rows

// The one float slider row every panel draws: a label, a slider over
// `range`, and what a user's change leaves in the field.
enum class SliderLayout : std::uint8_t {
  label_above,   // the label on a line of its own, the slider under it
  label_beside,  // the label, then the slider on the same line (from `column` when set)
  value_box,     // the muted label with a 72 x 24 value box at the right, the slider under it
};
// A value box typed into (Ctrl+click, or a double click) changes its value
// once, when the number is entered (Return, or leaving the box), not at each
// keystroke: "6" on the way to "60" is no value of its own. Call right after
// the box's ImGui widget (the last item) with what it returned and wrote: while the number is
// typed `changed` is cleared; the frame it is entered `changed` is set and
// `edited` holds it. Returns whether `edited` is such an entered number.
bool typed_box_bits(bool& changed, std::uint64_t& bits);
template <class T>
bool typed_box_value(bool& changed, T& edited) {
  static_assert(sizeof(T) <= sizeof(std::uint64_t) && std::is_trivially_copyable_v<T>);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &edited, sizeof(T));
  const bool typed = typed_box_bits(changed, bits);
  std::memcpy(&edited, &bits, sizeof(T));
  return typed;
}

enum class SliderGesture : std::uint8_t {
  clamp,              // a change is clamped into the range; one that is not a number changes nothing
  snap_from_minimum,  // onto min + k * step, then into the range; a stored value that is not finite shows as min
  sanitize,           // sanitize_changed_value with the range's order (the tool panels' rows)
};

struct SliderRow {
  std::string_view label{};  // drawn as written
  FloatOption range{};       // min, max, step, the sanitize order and the value box's decimals
  const char* format = "";   // the slider's own text
  std::string_view help{};   // a tooltip over the slider, shown also when it is disabled
  float width = -FLT_MIN;    // the slider's width as ImGui takes it (negative: up to the right edge)
  SliderGesture gesture = SliderGesture::clamp;
  std::optional<SliderGesture> box_gesture{};  // a change in the value box; none: as the slider's
  SliderLayout layout = SliderLayout::label_above;
  float column = 0.0f;       // label_beside: where the slider starts; 0 right after the label
  bool muted_label = false;  // label_above in the muted colour
  bool enabled = true;
  std::string_view id_scope{};  // pushed around the row's ids when not empty
  std::string_view slider_id = "##slider";
  ImGuiSliderFlags flags = 0;
};

// Draws the row. Drawing writes nothing: a stored value outside the range
// (or not a number) stays until the user moves the slider or types into the
// box. True when the user changed it this frame; the field then holds what
// `gesture` made of the change (sanitize: a non-finite entry in an order
// without the finite step leaves the field and reports nothing).
bool add_slider_row(float& value, const SliderRow& row);

// The tool panels' row: muted label, value box and a slider spanning the
// panel, its ids under the label.
SliderRow value_box_row(std::string_view label, const FloatOption& range);

// A fixed-size selectable button: accent fill and outline with black text
// when selected, dark fill with grey outline and white text otherwise.
ItemResponse add_option_chip(const std::string& text, bool selected, float width, float height);
// Width of each of `count` chips sharing the row with 6 points between them.
float chip_width(int count);
// An integer option row: value box (and a slider unless `with_slider` is
// false) over [min, max]; the stored value only ever lands inside the range.
bool add_integer_value_row(std::string_view caption, int& value, int min, int max, float drag_speed, bool with_slider);
// The "paint-color" caption and a swatch opening a colour picker. The
// colour is sRGB with premultiplied alpha; true when the user edited it.
bool show_color_row(const Localizer& localizer, std::array<std::uint8_t, 4>& color);
// Info overlay rows: icon glyph, 52 x 13 caption, value.
void show_info_row(std::string_view glyph, std::string_view caption, std::string_view value);
void show_info_row_accent(std::string_view glyph, std::string_view caption, std::string_view value);
void show_info_row_xyz(std::string_view glyph, std::string_view caption, const Vector3& value, bool degrees);

}  // namespace rulka::ui
