/*
 * Eases a shown value and a key from an old target to a new one along a fixed curve. The per-panel
 * functions at the end pass ImGui's clock to step_transition, which changes the caller's
 * TransitionState and reports whether another frame is needed; only then is a repaint requested.
 * All progress lives in that state, so each transition needs its own, passed again every frame.
 */
#include "rulka/ui/base/motion.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "rulka/ui/base/repaint.hpp"

namespace rulka::ui {
namespace {

// Cubic curve with control points (0.42, 0) and (0.58, 1), the ease-in-out of CSS. This is its
// time axis, which rises steadily with s, so it can be inverted by halving.
double bezier_x(double s) {
  const double u = 1.0 - s;
  return 3.0 * u * u * s * 0.42 + 3.0 * u * s * s * 0.58 + s * s * s;
}

double bezier_y(double s) { return 3.0 * (1.0 - s) * s * s + s * s * s; }

template <class K>
TransitionFrame<K> ease_in_context(TransitionState<K>& state, ImGuiContext& context, const K& key, float value,
                                   bool animations) {
  bool repaint = false;
  TransitionFrame<K> frame = step_transition(state, context.Time, key, value, animations, repaint);
  if (repaint) request_repaint(context);
  return frame;
}

}  // namespace

// Finds the s whose bezier_x is t by halving 0..1 sixteen times, which leaves a bracket of
// 1/65536, then returns the height there. The ends return early, so a finished transition gives
// exactly 1.
float ease_in_out_progress(double t) {
  if (!(t > 0.0)) return 0.0f;  // also NaN
  if (t >= 1.0) return 1.0f;
  double low = 0.0;
  double high = 1.0;
  for (int round = 0; round < 16; ++round) {
    const double mid = (low + high) * 0.5;
    if (t > bezier_x(mid)) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return static_cast<float>(bezier_y((low + high) * 0.5));
}

template <class K>
TransitionFrame<K> step_transition(TransitionState<K>& state, double now, const K& wanted_key, float wanted_value,
                                   bool animations, bool& repaint) {
  repaint = false;
  if (!animations || !state.started) {
    state.started = true;
    state.key = wanted_key;
    state.from_value = wanted_value;
    state.to_value = wanted_value;
    // Dated back by a full duration, so the next call finds this transition over instead of
    // starting to ease.
    state.start_time = now - kTransitionSeconds;
    state.previous_key = K{};
    return TransitionFrame<K>{1.0f, wanted_value, state.key, state.previous_key};
  }
  const double t = std::clamp((now - state.start_time) / kTransitionSeconds, 0.0, 1.0);
  const float progress = ease_in_out_progress(t);
  const float shown = state.from_value + (state.to_value - state.from_value) * progress;
  // A NaN difference counts as moved, so a NaN target restarts once and then
  // stays put instead of restarting every frame.
  const bool same_value = std::fabs(wanted_value - state.to_value) <= kTransitionValueEpsilon ||
                          (std::isnan(wanted_value) && std::isnan(state.to_value));
  if (state.key == wanted_key && same_value) {
    // The frame that reaches 1 asks for no repaint and forgets the old key, so an idle panel costs
    // no redraws.
    if (progress < 1.0f) {
      repaint = true;
    } else {
      state.previous_key = K{};
    }
    return TransitionFrame<K>{progress, shown, state.key, state.previous_key};
  }
  // Starts from what is on screen, not from the old target, so a change midway does not jump:
  // going 0 to 100 and turned back at 50, it eases from 50 to 0.
  state.from_value = shown;
  state.to_value = wanted_value;
  state.previous_key = state.key;
  state.key = wanted_key;
  state.start_time = now;
  repaint = true;
  return TransitionFrame<K>{0.0f, state.from_value, state.key, state.previous_key};
}

// The template body is in this source file, so other files can link only against the instances
// named here.
template TransitionFrame<SidebarKey> step_transition(TransitionState<SidebarKey>&, double, const SidebarKey&, float,
                                                     bool, bool&);
template TransitionFrame<OverlayKey> step_transition(TransitionState<OverlayKey>&, double, const OverlayKey&, float,
                                                     bool, bool&);

TransitionFrame<SidebarKey> ease_transition(TransitionState<SidebarKey>& state, ImGuiContext& context,
                                            SidebarKey wanted_key, float wanted_value, bool animations) {
  return ease_in_context(state, context, wanted_key, wanted_value, animations);
}

TransitionFrame<ToolOptionsKey> ease_tool_options_transition(TransitionState<ToolOptionsKey>& state,
                                                             ImGuiContext& context, ToolOptionsKey wanted_key,
                                                             bool animations) {
  return ease_in_context(state, context, wanted_key, 0.0f, animations);
}

TransitionFrame<OverlayKey> ease_overlay_transition(TransitionState<OverlayKey>& state, ImGuiContext& context,
                                                    OverlayKey wanted_key, float wanted_value, bool animations) {
  return ease_in_context(state, context, wanted_key, wanted_value, animations);
}

}  // namespace rulka::ui
