#pragma once
// Texts of the viewport info read-out: the short number format of the status
// texts, the path-trace progress row and the scene / selection statistics.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rulka/ui/base/ui_choices.hpp"
#include "rulka/ui/widgets/hud_area.hpp"

namespace rulka {
struct Localizer;
struct SceneObject;
}  // namespace rulka

namespace rulka::ui {

// The trace row: "trace-progress-preparing" with no preview or with no
// planned passes, "trace-progress-unavailable" when unavailable, else
// "trace-progress-value" with target S, samples S x n / N and percent
// n x 100 / N (64-bit integer division).
std::string trace_progress_text(const Localizer& localizer, PathPreviewStatus status, std::uint64_t completed,
                                std::uint64_t planned, std::uint64_t target);

// "Objects 3 · V 24 · E 36 · Polys 18".
std::string scene_statistics_text(const Localizer& localizer, std::uint64_t objects, std::uint64_t vertices,
                                  std::uint64_t edges, std::uint64_t faces);

struct FrameTimingReadout;  // state/ui_state.hpp

// The frame-time row: "60 fps · 16.7 ms" (the rate without decimals, the
// mean frame time with one), or "viewport-fps-pending" while no rate has
// been measured (a rate of 0 or one that is not finite).
std::string frame_rate_text(const Localizer& localizer, const FrameTimingReadout& timing);
// The row's hover text: the rate and the smoothed time of each frame step
// ("viewport-fps-diagnostics", two decimals; GPU "—" while unknown), then
// what they mean ("viewport-fps-diagnostics-help").
std::string frame_timing_diagnostics_text(const Localizer& localizer, const FrameTimingReadout& timing);

// ---- The info panel over the viewport's top left corner

struct UiState;

// What the rows read, gathered once per frame. Counts are those of the
// stored meshes (not the subdivided ones).
struct ViewportInfoInputs {
  std::vector<const SceneObject*> visible_objects;  // document order
  std::uint64_t scene_vertices = 0;
  std::uint64_t scene_edges = 0;
  std::uint64_t scene_faces = 0;
  const SceneObject* active_object = nullptr;
  std::vector<const SceneObject*> selected_objects;  // document order
  std::uint64_t selection_vertices = 0;
  std::uint64_t selection_edges = 0;
  std::uint64_t selection_faces = 0;
};
ViewportInfoInputs collect_viewport_info_inputs(const UiState& ui);

// "Object: 2": the selection mode's name and the count of what that mode
// selects (objects, vertices, edges, faces; 0 in camera and scene modes).
std::string selection_summary_text(const UiState& ui);

// The panel's width from its widest line (the status line with the summary,
// or the chips), at least 300 and, when the viewport has room, kept clear of
// the orientation controls at the right.
float viewport_info_panel_width(const UiState& ui, const std::array<float, 4>& viewport);

// One read-out row: what `show_viewport_info` draws, in order.
struct ViewportInfoRow {
  enum class Kind : std::uint8_t { plain, accent, xyz, angles };
  Kind kind = Kind::plain;
  const char* glyph = "";      // UTF-8 of a regular icon font code point
  std::string label;           // translated
  std::string value;           // plain and accent rows
  std::array<float, 3> xyz{};  // xyz rows; angles already in degrees
};
std::vector<ViewportInfoRow> viewport_info_rows(const UiState& ui, const ViewportInfoInputs& inputs);

// The area itself at the viewport's top left, while the preference is on
// and the active tool is known, placed clear of the `layout`'s areas and
// above `floor` (viewport_info_place); left out where it fits nowhere.
// Display only; it reads the document, the tool options, the view flags and
// readouts and the session's status.
void show_viewport_info_area(const UiState& ui, const std::array<float, 4>& viewport, const HudLayout& layout,
                             float floor, std::span<const ScreenRect> beside = {});

}  // namespace rulka::ui
