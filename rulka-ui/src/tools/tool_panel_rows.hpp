#pragma once
// The rows the tools' option panels are made of, over the shared option rows
// (widgets/option_rows.hpp): captions, chip rows, switches, integer rows,
// a right-aligned unit label, and the value options of lengths on the grid
// and of fractions. A row changes its value only on the user's change that
// frame and says so; the panel then sets the tool's preview flag.
#include <imgui.h>

#include <initializer_list>
#include <optional>
#include <string_view>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/tool_options.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

inline constexpr float kToolChipHeight = 28.0f;

// The tool's preview must be rebuilt.
inline void set_preview(ToolOptions& tools, PendingTool tool) { tools.pending_change(tool) = true; }

// A muted caption above a row.
void caption_row(const Localizer& localizer, const char* id);

// A row of chips over the values 0..n-1 of `Field`; returns the clicked
// value. Chips share the row with 6 points between them.
template <class Field>
std::optional<Field> chip_row(const Localizer& localizer, const char* row_id,
                              std::initializer_list<const char*> captions, Field current,
                              std::initializer_list<const char*> hover_ids = {}) {
  ImGui::PushID(row_id);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
  const int count = static_cast<int>(captions.size());
  const float width = chip_width(count);
  std::optional<Field> clicked;
  int i = 0;
  for (const char* id : captions) {
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(i);
    ItemResponse response =
        add_option_chip(tr(localizer, id), current == static_cast<Field>(i), width, kToolChipHeight);
    if (static_cast<std::size_t>(i) < hover_ids.size()) {
      response = attach_hover_help(response, tr(localizer, *(hover_ids.begin() + i)));
    }
    if (response.clicked || response.activated_by_keyboard) clicked = static_cast<Field>(i);
    ImGui::PopID();
    ++i;
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  return clicked;
}

// A checkbox bound to `flag`; true when the user toggled it.
bool switch_row(const Localizer& localizer, const char* id, bool& flag, const char* hover_id = nullptr);

// A unit label aligned to the right, in the muted colour.
void right_label(std::string_view text);

// An integer value row over `field`; true when the user changed it.
template <class T>
bool integer_row(const Localizer& localizer, const char* id, T& field, int min, int max, float speed, bool slider) {
  int value = static_cast<int>(field);
  if (!add_integer_value_row(tr(localizer, id), value, min, max, speed, slider)) return false;
  field = static_cast<T>(value);
  return true;
}

// A length on the grid: the grid's step, as many decimals as it needs.
inline FloatOption grid_option(const ToolOptions& tools, float min, float max, SanitizeOrder order) {
  return FloatOption{min, max, grid_step(tools.grid_subdivisions), order, -1};
}
// A fraction in steps of 0.05 with two decimals.
constexpr FloatOption fraction_option(float min, float max, SanitizeOrder order) {
  return FloatOption{min, max, 0.05f, order, 2};
}

}  // namespace rulka::ui
