#pragma once
// The interface fonts inside one Dear ImGui font atlas. ImGui has no font
// families, so each family is one ImFont: the proportional text face is
// Roboto with the outline icon glyphs merged in behind it (icons drawn inside
// ordinary text need no font switch), and each icon style also stands alone.
// The atlas reads the embedded font bytes in place and never frees them.
struct ImFont;
struct ImFontAtlas;

namespace rulka::ui {

struct UiFonts {
  ImFont* proportional = nullptr;      // Roboto, then "phosphor-icons" for what Roboto lacks
  ImFont* phosphor_regular = nullptr;  // "phosphor-icons" alone
  ImFont* phosphor_fill = nullptr;     // "phosphor-icons-fill" alone
};

// Text size in pixels at a scale of one pixel per point.
inline constexpr float kUiFontSize = 15.0f;

// Adds the three faces to the atlas (the first becomes the atlas's default
// font). The atlas still has to be built, by a renderer back end or Build().
UiFonts add_ui_fonts(ImFontAtlas& atlas, float size_pixels = kUiFontSize);

}  // namespace rulka::ui
