/*
 * Draws square glyph controls over plain ImGui items and lets ImGui's character-buffer text field
 * edit a std::string. The item is submitted first, because the glyph takes its position from the
 * rectangle of the last item.
 */
#include "widgets/sidebar_controls.hpp"

#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui::sidebar {
namespace {

void draw_box_glyph(std::string_view glyph, float size, ImU32 color) {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  draw_glyph(*ImGui::GetWindowDrawList(), current_ui_fonts().phosphor_regular, size,
             ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), color, glyph);
}

// Sets the string to the length ImGui reports. Resizing may move the storage, so Buf has to be
// pointed at the new data before ImGui writes the text.
int resize_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

}  // namespace

ItemResponse glyph_button(const char* id, std::string_view glyph, float size, ImU32 color) {
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(kGlyphBoxSize, kGlyphBoxSize));
  // The hover fill goes into the draw list before the glyph, which would otherwise be covered.
  if (ImGui::IsItemHovered()) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                              ImGui::GetColorU32(ImGuiCol_ButtonHovered), 4.0f);
  }
  draw_box_glyph(glyph, size, color);
  return last_item_response(clicked);
}

ItemResponse glyph_label(std::string_view glyph, float size, ImU32 color) {
  ImGui::Dummy(ImVec2(kGlyphBoxSize, kGlyphBoxSize));
  draw_box_glyph(glyph, size, color);
  ItemResponse response = last_item_response(false);
  response.senses_click = false;
  return response;
}

bool input_string(const char* id, std::string& text, ImGuiInputTextFlags flags) {
  // ImGui writes a terminator at the capacity's end; keep room for it.
  if (text.capacity() < text.size() + 1) text.reserve(text.size() + 1);
  // The buffer size counts the terminator, so a capacity of 15 is passed as 16.
  return ImGui::InputText(id, text.data(), text.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize,
                          resize_string, &text);
}

}  // namespace rulka::ui::sidebar
