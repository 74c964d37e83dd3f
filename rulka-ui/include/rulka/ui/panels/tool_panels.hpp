#pragma once
// The option panels of the modelling tools. Each draws one frame of its
// tool's options into the current window and writes only that tool's fields
// of UiState and its preview flag (Array: empties the preview cache), and
// only when the user changed something this frame. No panel touches the
// document.
#include <array>
#include <cstdint>
#include <optional>

#include "rulka/core/document/command_id.hpp"

namespace rulka::ui {

struct UiState;

// Whether `tool` (a command id) has an options panel.
bool tool_has_options_panel(CommandId tool);
// The panel body: header (icon, title) and the panel of `tool`.
void show_tool_options(UiState& ui, CommandId tool);

void show_offset_options(UiState& ui);
void show_flatten_options(UiState& ui);
void show_circlify_options(UiState& ui);
void show_push_pull_options(UiState& ui);
void show_extrude_options(UiState& ui);
void show_inset_options(UiState& ui);
void show_arc_options(UiState& ui);
void show_lathe_options(UiState& ui);
void show_loop_cut_options(UiState& ui);
void show_edge_slide_options(UiState& ui);
void show_solidify_options(UiState& ui);
void show_bevel_options(UiState& ui);
void show_array_options(UiState& ui);

// The Inset amount's limit: the measured limit raised to 1e-4, or 4
// without one.
float inset_limit(std::optional<float> measured);
// The Inset slider's step for limit L: a 1-2-5 step near L / 200, at most L.
float inset_slider_step(float limit);

}  // namespace rulka::ui
