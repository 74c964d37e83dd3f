#pragma once
// Eased layout transitions: the sidebar width, the tool-options cross-fade,
// the timeline slide and the paint controls' fade. Each element owns one
// TransitionState and calls its ease function once per frame with the value
// it wants now; the answer is the value to draw this frame. Transitions last
// 0.18 s of the GUI's input clock (ImGui::GetTime) and follow the cubic
// Bezier ease-in-out curve (0.42, 0) (0.58, 1).
//
//   TransitionFrame<SidebarKey> f =
//       ease_transition(ui.view.sidebar_transition, *ImGui::GetCurrentContext(), page, width,
//                       ui.view.preferences.animated_buttons);
//   draw_sidebar(f.value);
#include <cstdint>
#include <optional>

#include "rulka/core/document/command_id.hpp"

struct ImGuiContext;

namespace rulka::ui {

inline constexpr double kTransitionSeconds = 0.18;
// A wanted value closer than this to the running target does not restart.
inline constexpr float kTransitionValueEpsilon = 1.1920929e-7f;

// The right sidebar's pages: the actions in each layout (in ActionLayout
// order), the library, the scene, the UV tools and the paint panel.
enum class SidebarPage : std::uint8_t {
  actions_full = 0,
  actions_names = 1,
  actions_icons = 2,
  library = 3,
  scene = 4,
  uv_tools = 5,
  paint = 6,
};
// A sidebar page, or none.
using SidebarKey = std::optional<SidebarPage>;
// Tool-options panel (the active tool's command id), or none.
using ToolOptionsKey = std::optional<CommandId>;
// Timeline open, or paint mode on.
using OverlayKey = bool;

template <class K>
struct TransitionState {
  double start_time = 0.0;  // input-clock seconds at which the running transition began
  float from_value = 0.0f;
  float to_value = 0.0f;
  K key{};               // what the element shows now
  K previous_key{};      // what it showed before while a transition runs, else the default
  bool started = false;  // the record has been used once
  friend bool operator==(const TransitionState&, const TransitionState&) = default;
};

template <class K>
struct TransitionFrame {
  float progress = 1.0f;  // eased 0..1
  float value = 0.0f;     // from + (to - from) * progress
  K key{};
  K previous_key{};
};

// The ease-in-out curve: progress for linear time t (clamped to 0..1).
// Constant cost: 16 bisection rounds for the curve parameter.
float ease_in_out_progress(double t);

// One step of a transition at input time `now`, without touching a GUI
// context; `repaint` says whether another frame is needed. Exposed for tests.
template <class K>
TransitionFrame<K> step_transition(TransitionState<K>& state, double now, const K& wanted_key, float wanted_value,
                                   bool animations, bool& repaint);

// The sidebar variant, keyed by page.
TransitionFrame<SidebarKey> ease_transition(TransitionState<SidebarKey>& state, ImGuiContext& context,
                                            SidebarKey wanted_key, float wanted_value, bool animations);
// Keyed by the tool-options panel; the wanted value is always 0.
TransitionFrame<ToolOptionsKey> ease_tool_options_transition(TransitionState<ToolOptionsKey>& state,
                                                             ImGuiContext& context, ToolOptionsKey wanted_key,
                                                             bool animations);
// Keyed by a flag: the timeline slide (164 open, 0 closed) and the paint controls (0).
TransitionFrame<OverlayKey> ease_overlay_transition(TransitionState<OverlayKey>& state, ImGuiContext& context,
                                                    OverlayKey wanted_key, float wanted_value, bool animations);

}  // namespace rulka::ui
