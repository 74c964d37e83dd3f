#pragma once
// Align to Face: a click on a face turns the selection to lie on it (the
// shell picks the face, the core aligns). Its status text and its footer
// box.
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

// A click's face (of any selection mode) asks for the turn.
void push_align_to_picked_face(RequestQueue& requests, const ViewportPick& pick);

std::string align_to_face_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

// Its footer: the box with its help and Done, and Done alone in the compact
// layouts' stack.
void show_align_to_face_footer_box(ToolOptions& tools, const PanelContext& panel);
void show_align_to_face_footer_stack(ToolOptions& tools, const PanelContext& panel);

}  // namespace rulka::ui
