#pragma once
// The renderer options popup: tone mapping, refinement, normals, exposure,
// reflections, the environment, occlusion and bloom strength, the path
// preview switch and the path-traced image block. Every control edits the
// working copy `DocumentSession::render_settings`; the overlays commit a copy that
// differs from the document as one undo step.
//
// A stored value outside a slider's range is shown as stored and kept until
// the user moves that slider: drawing never changes the copy.
#include <string>
#include <string_view>

#include "rulka/ui/widgets/option_rows.hpp"

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct UiState;
struct ScreenRect;

// The vertical scroll area around the body; `available` is the rectangle the
// popup may use.
void show_renderer_options_scroll(UiState& ui, const ScreenRect& available);
void show_renderer_options(UiState& ui);

// A render setting's slider row: the translated label above a slider from
// `minimum` to `maximum` that puts a moved value on the `step` grid.
SliderRow renderer_option_row(std::string_view label, float minimum, float maximum, float step, bool enabled = true);

// The text shown for an environment identifier. Built-in names give their
// message only when `name_builtins` (the closed combo text); "user:" is
// dropped and the file stem shown, or the rest whole when it has no stem.
std::string environment_display_name(const Localizer& localizer, std::string_view identifier, bool name_builtins);

}  // namespace rulka::ui
