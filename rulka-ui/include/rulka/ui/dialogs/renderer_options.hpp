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

// One slider row: the translated label, then a slider over `value` from
// `minimum` to `maximum` that snaps to `step` when the user moves it.
// True when the user changed the value this frame.
bool labelled_slider(std::string_view label, float& value, float minimum, float maximum, float step, bool enabled);

// The text shown for an environment identifier. Built-in names give their
// message only when `name_builtins` (the closed combo text); "user:" is
// dropped and the file stem shown, or the rest whole when it has no stem.
std::string environment_display_name(const Localizer& localizer, std::string_view identifier, bool name_builtins);

}  // namespace rulka::ui
