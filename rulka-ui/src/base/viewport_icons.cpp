/*
 * Draws two viewport icons, ids 50 and 53, with ImDrawList shapes centred in the given rectangle
 * and clipped to it. Their size is fixed, so a larger rectangle doesn't scale them.
 */
#include "rulka/ui/base/viewport_icons.hpp"

#include <algorithm>

namespace rulka::ui {
namespace {

constexpr ImU32 kTextureSquareColors[9] = {
    IM_COL32(56, 143, 242, 255),  IM_COL32(46, 189, 117, 255),  IM_COL32(250, 189, 61, 255),
    IM_COL32(230, 77, 56, 255),   IM_COL32(163, 107, 235, 255), IM_COL32(46, 173, 194, 255),
    IM_COL32(194, 209, 224, 255), IM_COL32(242, 148, 71, 255),  IM_COL32(61, 82, 107, 255),
};

void paint_textures(ImDrawList& draw_list, ImVec2 c) {
  for (int i = 0; i < 9; ++i) {
    // A 4-unit square every 5.5 units leaves gaps of 1.5; the grid runs from -7.5 to 7.5 around
    // the centre.
    const float x = c.x - 7.5f + 5.5f * static_cast<float>(i % 3);
    const float y = c.y - 7.5f + 5.5f * static_cast<float>(i / 3);
    draw_list.AddRectFilled(ImVec2(x, y), ImVec2(x + 4.0f, y + 4.0f), kTextureSquareColors[i], 1.0f);
  }
}

void paint_ambient_occlusion(ImDrawList& draw_list, ImVec2 c, ImU32 color) {
  // Zero alpha would draw nothing, so the work is skipped.
  if ((color & IM_COL32_A_MASK) == 0) return;
  // The coordinates below belong to an 18 by 18 box centred on c.
  const ImVec2 o(c.x - 9.0f, c.y - 9.0f);
  const auto at = [&](float x, float y) { return ImVec2(o.x + x, o.y + y); };
  constexpr float kStroke = 1.62f;
  draw_list.AddLine(at(9.0f, 2.16f), at(9.0f, 5.04f), color, kStroke);
  draw_list.AddLine(at(5.22f, 3.96f), at(6.84f, 6.12f), color, kStroke);
  draw_list.AddLine(at(12.78f, 3.96f), at(11.16f, 6.12f), color, kStroke);
  draw_list.AddLine(at(3.78f, 13.14f), at(14.22f, 13.14f), color, kStroke);
  draw_list.AddLine(at(5.94f, 15.48f), at(12.06f, 15.48f), color, kStroke);
  draw_list.AddBezierQuadratic(at(3.78f, 13.14f), at(9.0f, 6.48f), at(14.22f, 13.14f), color, kStroke);
}

}  // namespace

void draw_viewport_icon(ImDrawList& draw_list, std::uint8_t icon_id, ImVec2 min, ImVec2 max, ImU32 color) {
  // Returns before the clip rectangle is pushed, so push and pop stay paired.
  if (icon_id != 50 && icon_id != 53) return;
  const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  // Intersected with the current clip rectangle.
  draw_list.PushClipRect(min, max, true);
  if (icon_id == 50) {
    // This icon has its own colours and ignores color.
    paint_textures(draw_list, c);
  } else {
    paint_ambient_occlusion(draw_list, c, color);
  }
  draw_list.PopClipRect();
}

}  // namespace rulka::ui
