#pragma once
// Two viewport icons painted as vector shapes instead of font glyphs:
// 50 (textures, nine coloured squares) and 53 (ambient occlusion, a lamp
// over a horizon). Other ids paint nothing.
#include <cstdint>

#include <imgui.h>

namespace rulka::ui {

// Paints around the centre of [min, max], clipped to that rectangle and the
// current clip rectangle. Icon 50 ignores `color`.
void draw_viewport_icon(ImDrawList& draw_list, std::uint8_t icon_id, ImVec2 min, ImVec2 max, ImU32 color);

}  // namespace rulka::ui
