#include "rulka/ui/widgets/footer_widgets.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

bool accent_button(const std::string& label, ImVec2 size) {
  ImGui::PushStyleColor(ImGuiCol_Button, kAccentColor);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(255, 224, 102, 255));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(230, 190, 40, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
  const bool clicked = ImGui::Button(label.c_str(), size);
  ImGui::PopStyleColor(4);
  return clicked;
}

void wrapped_muted(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColor);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

bool stack_button(std::string_view glyph, ImU32 tint, bool primary, bool enabled, const std::string& hover) {
  ImGui::PushID(glyph.data(), glyph.data() + glyph.size());
  const bool clicked = add_primary_button(glyph, std::nullopt, tint, primary, enabled, hover).clicked;
  ImGui::PopID();
  return clicked;
}

FooterRow fit_footer_row(const std::array<std::string, 3>& labels, float inner, float spacing) {
  // A button is as wide as its label and its frame padding at least; the
  // buttons of a row share what is left, and one that would not fit starts
  // a row of its own.
  const float padding = 2.0f * ImGui::GetStyle().FramePadding.x;
  FooterRow row;
  std::array<float, 3> needed{};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    needed[i] = std::ceil(ImGui::CalcTextSize(labels[i].c_str()).x + padding);
  }
  std::size_t first = 0;
  while (first < labels.size()) {
    std::size_t end = first + 1;
    float used = needed[first];
    while (end < labels.size() && used + spacing + needed[end] <= inner) used += spacing + needed[end++];
    const auto count = static_cast<float>(end - first);
    const float share = std::max((inner - spacing * (count - 1.0f)) / count, 0.0f);
    // Equal widths when every label fits in the equal share; otherwise the
    // spare width goes to each alike.
    const bool equal =
        std::all_of(needed.begin() + static_cast<std::ptrdiff_t>(first),
                    needed.begin() + static_cast<std::ptrdiff_t>(end), [&](float w) { return w <= share; });
    const float spare = std::max(inner - used, 0.0f) / count;
    for (std::size_t i = first; i < end; ++i) {
      row.widths[i] = equal ? share : needed[i] + spare;
      row.wraps_before[i] = i == first && first > 0;
    }
    first = end;
  }
  return row;
}

}  // namespace rulka::ui
