#pragma once
// Small controls the sidebar panels share: glyph buttons and labels drawn
// from the regular icon font, ids pushed from object ids, and a text field
// over std::string.
#include <imgui.h>

#include <string>
#include <string_view>

#include "rulka/base/uuid.hpp"
#include "rulka/ui/base/help_targets.hpp"

namespace rulka::ui::sidebar {

inline void push_object_id(const Uuid& id) {
  const char* bytes = reinterpret_cast<const char*>(id.bytes.data());
  ImGui::PushID(bytes, bytes + id.bytes.size());
}

inline constexpr float kGlyphBoxSize = 22.0f;

// A 22 x 22 button showing `glyph` at `size` pixels in `color`.
ItemResponse glyph_button(const char* id, std::string_view glyph, float size, ImU32 color);
// The same box, not clickable.
ItemResponse glyph_label(std::string_view glyph, float size, ImU32 color);
// A single-line field editing `text`; returns ImGui's "edited" flag.
bool input_string(const char* id, std::string& text, ImGuiInputTextFlags flags = 0);
// The normal text colour of the theme.
inline ImU32 normal_text_color() { return ImGui::GetColorU32(ImGuiCol_Text); }

}  // namespace rulka::ui::sidebar
