#pragma once
// Knife (the Cut tool): points placed on one selected face, cut along their
// segment or as the region they outline. Where its points stand on the
// screen and how they are drawn and dragged, its status text and its Cut;
// the shell picks the points themselves on the face under a click (the
// viewport's picking) and hands them to `knife_click`.
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

// The placed points of the knife's object on the screen; none while the
// viewport drew no triangle or the object cannot be placed.
ToolHandles place_knife_points(const ToolOptions& tools, const Document& document, const HandleView& view);
// The points with the line or region between them; a dragged point is the
// frame's point drag.
HandleResult show_knife_points(ToolOptions& tools, const HandleInputs& in);
// A picked point: a new one while the Cut tool is active (on another object
// or face it starts a new list), or point `index` moved on the list's face.
void knife_click(ToolOptions& tools, const Document& document, const request::ToolPoint& point);
std::string knife_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

// Its footer: Cut, Remove Last Point and Stop, as text in a box and as the
// compact layouts' icon stack.
void show_knife_footer_box(ToolOptions& tools, const PanelContext& panel);
void show_knife_footer_stack(ToolOptions& tools, const PanelContext& panel);
// Drops the last knife point; the list goes absent when it empties.
void remove_last_knife_point(ToolOptions& tools);
void drop_knife_points(ToolOptions& tools);

}  // namespace rulka::ui
