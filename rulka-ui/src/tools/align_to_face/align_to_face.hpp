#pragma once
// Align to Face: a click on a face turns the selection to lie on it (the
// shell picks the face, the core aligns). Its status text; its footer is
// the Align to Face box.
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

std::string align_to_face_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

}  // namespace rulka::ui
