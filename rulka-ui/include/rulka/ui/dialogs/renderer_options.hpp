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
#include <vector>

#include "rulka/ui/widgets/option_rows.hpp"

namespace rulka {
struct Localizer;
struct RenderSettingsWire;
}  // namespace rulka

namespace rulka::ui {

struct PathRenderState;
struct ScreenRect;
struct ShellRequests;
struct UiState;

// What the popup edits and reads: the working copy, the imported HDR
// environments, the path-traced render and the shell's requests (Import HDR,
// Render Image).
struct RendererOptionsAreas {
  RenderSettingsWire& settings;
  const std::vector<std::string>& environments;
  PathRenderState& path_render;
  ShellRequests& shell;
  const Localizer& localizer;
};
// The areas of `ui` the popup works on.
RendererOptionsAreas renderer_options_areas(UiState& ui);

// The vertical scroll area around the body; `available` is the rectangle the
// popup may use.
void show_renderer_options_scroll(const RendererOptionsAreas& areas, const ScreenRect& available);
void show_renderer_options(const RendererOptionsAreas& areas);

// A render setting's slider row: the translated label above a slider from
// `minimum` to `maximum` that puts a moved value on the `step` grid.
SliderRow renderer_option_row(std::string_view label, float minimum, float maximum, float step, bool enabled = true);

// The text shown for an environment identifier. Built-in names give their
// message only when `name_builtins` (the closed combo text); "user:" is
// dropped and the file stem shown, or the rest whole when it has no stem.
std::string environment_display_name(const Localizer& localizer, std::string_view identifier, bool name_builtins);

}  // namespace rulka::ui
