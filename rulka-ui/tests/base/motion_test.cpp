/*
 * Tests the easing curve, the transition stepper built on it and the repaint requests that keep a
 * moving interface drawing. Most tests pass their own clock times to step_transition, calling it
 * again and again on one state, since a run is remembered there between calls and only the first
 * call jumps. The later tests go through a HeadlessGui instead, where the ease functions take the
 * time from the context and leave a repaint request in it. Such a request stays until it is taken,
 * so a test has to take the old one before it can check for a new one.
 */
#include "rulka/ui/base/motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/headless_gui.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

TEST(EaseInOut, IsSymmetricAndClamped) {
  EXPECT_EQ(ease_in_out_progress(-1.0), 0.0f);
  EXPECT_EQ(ease_in_out_progress(0.0), 0.0f);
  // A NaN compares false with everything, so a plain clamp could let it through; it has to count
  // as the start of the curve.
  EXPECT_EQ(ease_in_out_progress(std::nan("")), 0.0f);
  EXPECT_EQ(ease_in_out_progress(1.0), 1.0f);
  EXPECT_EQ(ease_in_out_progress(2.0), 1.0f);
  // Sixteen bisection rounds find the curve parameter to within 2^-17.
  EXPECT_NEAR(ease_in_out_progress(0.5), 0.5f, 2e-5f);
  // Each t is paired with its mirror: 0.2 and 0.8 must add up to 1. The second check wants a
  // strict rise over a step of 0.01, so a flat stretch in the first half fails too.
  for (double t = 0.05; t < 0.5; t += 0.05) {
    EXPECT_NEAR(ease_in_out_progress(t) + ease_in_out_progress(1.0 - t), 1.0f, 1e-4f) << t;
    EXPECT_LT(ease_in_out_progress(t), ease_in_out_progress(t + 0.01)) << t;
  }
  // Slow at the ends: a quarter of the time gives well under a quarter.
  EXPECT_LT(ease_in_out_progress(0.25), 0.2f);
}

using Sidebar = TransitionState<SidebarKey>;

TEST(Transition, TheFirstCallJumpsToTheWantedValue) {
  Sidebar state;
  // Starts as true so that the check below proves the call clears the flag and does not merely
  // leave it alone.
  bool repaint = true;
  const auto frame = step_transition(state, 10.0, SidebarKey{SidebarPage::actions_icons}, 300.0f, true, repaint);
  EXPECT_EQ(frame.progress, 1.0f);
  EXPECT_EQ(frame.value, 300.0f);
  EXPECT_EQ(frame.key, SidebarKey{SidebarPage::actions_icons});
  EXPECT_FALSE(frame.previous_key);
  EXPECT_FALSE(repaint);
  EXPECT_TRUE(state.started);
}

TEST(Transition, MovesAlongTheCurveOverInputTime) {
  Sidebar state;
  bool repaint = false;
  // This first call only sets the resting value 0; without it the call at 2.0 would jump straight
  // to 100 instead of starting a run.
  step_transition(state, 1.0, SidebarKey{SidebarPage::actions_full}, 0.0f, true, repaint);
  const auto start = step_transition(state, 2.0, SidebarKey{SidebarPage::actions_full}, 100.0f, true, repaint);
  EXPECT_EQ(start.progress, 0.0f);
  EXPECT_EQ(start.value, 0.0f);
  EXPECT_TRUE(repaint);
  // The whole run takes 0.18 seconds, so 0.09 is its middle, where the symmetric curve gives 0.5.
  // The value tolerance is the progress tolerance times the distance of 100.
  const auto half = step_transition(state, 2.0 + 0.09, SidebarKey{SidebarPage::actions_full}, 100.0f, true, repaint);
  EXPECT_NEAR(half.progress, 0.5f, 2e-5f);
  EXPECT_NEAR(half.value, 50.0f, 2e-3f);
  EXPECT_TRUE(repaint);
  const auto done = step_transition(state, 2.0 + 0.18, SidebarKey{SidebarPage::actions_full}, 100.0f, true, repaint);
  EXPECT_EQ(done.progress, 1.0f);
  EXPECT_EQ(done.value, 100.0f);
  // The frame that reaches the target no longer asks for another one, or the interface would go on
  // drawing at rest.
  EXPECT_FALSE(repaint);
}

TEST(Transition, ARetargetStartsFromTheValueOnScreen) {
  Sidebar state;
  bool repaint = false;
  step_transition(state, 0.0, SidebarKey{SidebarPage::actions_full}, 0.0f, true, repaint);
  step_transition(state, 1.0, SidebarKey{SidebarPage::actions_full}, 100.0f, true, repaint);
  const float shown = step_transition(state, 1.09, SidebarKey{SidebarPage::actions_full}, 100.0f, true, repaint).value;
  // Same time as the call above, so nothing has elapsed and the new run must begin exactly at the
  // value just shown, about 50. Starting from 0 or 100 would be a visible jump.
  const auto retarget = step_transition(state, 1.09, SidebarKey{SidebarPage::actions_full}, 200.0f, true, repaint);
  EXPECT_EQ(retarget.progress, 0.0f);
  EXPECT_EQ(retarget.value, shown);
  EXPECT_EQ(state.from_value, shown);
  const auto later = step_transition(state, 1.09 + 0.09, SidebarKey{SidebarPage::actions_full}, 200.0f, true, repaint);
  // Half of the new run: from about 50 towards 200 gives about 125.
  EXPECT_NEAR(later.value, shown + (200.0f - shown) * 0.5f, 3e-3f);
}

TEST(Transition, ChangesBelowTwoToTheMinus23DoNotRestart) {
  Sidebar state;
  bool repaint = false;
  step_transition(state, 0.0, SidebarKey{SidebarPage::actions_names}, 1.0f, true, repaint);
  const double start = state.start_time;
  // Floats next to 1.0 are 2^-23 apart, about 1.19e-7, so this sum rounds to one step above 1.0. A
  // difference of exactly one step therefore still counts as no change.
  const auto same = step_transition(state, 5.0, SidebarKey{SidebarPage::actions_names}, 1.0f + 1.0e-7f, true, repaint);
  EXPECT_EQ(state.start_time, start);
  EXPECT_EQ(same.progress, 1.0f);
  // This sum rounds to three steps, about 3.6e-7, which is enough to start a new run at 5.0.
  step_transition(state, 5.0, SidebarKey{SidebarPage::actions_names}, 1.0f + 4.0e-7f, true, repaint);
  EXPECT_EQ(state.start_time, 5.0);
}

TEST(Transition, AKeyChangeRestartsAndReportsThePreviousKeyUntilItEnds) {
  Sidebar state;
  bool repaint = false;
  step_transition(state, 0.0, SidebarKey{SidebarPage::actions_names}, 5.0f, true, repaint);
  // The value stays at 5, so the key alone starts this run.
  const auto change = step_transition(state, 1.0, SidebarKey{SidebarPage::library}, 5.0f, true, repaint);
  EXPECT_EQ(change.key, SidebarKey{SidebarPage::library});
  EXPECT_EQ(change.previous_key, SidebarKey{SidebarPage::actions_names});
  const auto middle = step_transition(state, 1.1, SidebarKey{SidebarPage::library}, 5.0f, true, repaint);
  EXPECT_EQ(middle.previous_key, SidebarKey{SidebarPage::actions_names});
  EXPECT_EQ(middle.value, 5.0f);
  // 0.2 seconds after the change is past the end of the run, so the old key is dropped.
  const auto end = step_transition(state, 1.2, SidebarKey{SidebarPage::library}, 5.0f, true, repaint);
  EXPECT_FALSE(end.previous_key);
}

TEST(Transition, WithAnimationsOffEveryCallJumpsAndNeverRepaints) {
  TransitionState<OverlayKey> state;
  bool repaint = false;
  // The time stays at 3.0 in all three calls, so the jumps cannot come from time having passed.
  for (const auto& [key, value] : {std::pair{false, 0.0f}, std::pair{true, 164.0f}, std::pair{false, 0.0f}}) {
    const auto frame = step_transition(state, 3.0, key, value, false, repaint);
    EXPECT_EQ(frame.progress, 1.0f);
    EXPECT_EQ(frame.value, value);
    EXPECT_EQ(frame.previous_key, false);
    EXPECT_FALSE(repaint);
  }
}

TEST(Transition, RunsOnTheGuiInputClockAndAsksForFrames) {
  HeadlessGui gui;
  TransitionState<OverlayKey> state;
  float value = -1.0f;
  bool open = false;
  const auto layout = [&] {
    value = ease_overlay_transition(state, *gui.context(), open, open ? 164.0f : 0.0f, true).value;
  };
  gui.frame(layout);
  EXPECT_EQ(value, 0.0f);
  EXPECT_FALSE(take_repaint_request(*gui.context()));
  open = true;
  gui.frame(layout);
  EXPECT_EQ(value, 0.0f);
  // A delay of 0.0 asks for the next frame at once; an empty result would mean that no frame is
  // wanted.
  EXPECT_EQ(take_repaint_request(*gui.context()), 0.0);
  // Six more frames must still fall inside the run and the twelve after them must pass its end, so
  // both counts depend on the frame time of HeadlessGui.
  for (int i = 0; i < 6; ++i) gui.frame(layout);
  EXPECT_GT(value, 0.0f);
  EXPECT_LT(value, 164.0f);
  for (int i = 0; i < 12; ++i) gui.frame(layout);
  EXPECT_EQ(value, 164.0f);
  (void)take_repaint_request(*gui.context());
  // Requests from the moving frames were taken just above, so one found after this frame could
  // only come from a transition already at rest.
  gui.frame(layout);
  EXPECT_FALSE(take_repaint_request(*gui.context()));
}

TEST(Repaint, TheEarliestRequestOfAFrameWinsAndIsTakenOnce) {
  HeadlessGui gui;
  ImGuiContext& context = *gui.context();
  EXPECT_FALSE(take_repaint_request(context));
  request_repaint(context, 0.5);
  request_repaint(context, 0.1);
  request_repaint(context, 2.0);
  EXPECT_EQ(take_repaint_request(context), 0.1);
  EXPECT_FALSE(take_repaint_request(context));
  // Neither value is usable as a delay; together they must end as 0.0, not as NaN or -3.0.
  request_repaint(context, std::nan(""));
  request_repaint(context, -3.0);
  EXPECT_EQ(take_repaint_request(context), 0.0);
}

TEST(Transition, ToolOptionsKeepsValueZeroAndCrossFadesKeys) {
  HeadlessGui gui;
  TransitionState<ToolOptionsKey> state;
  TransitionFrame<ToolOptionsKey> frame;
  ToolOptionsKey key = CommandId::extrude;
  const auto layout = [&] { frame = ease_tool_options_transition(state, *gui.context(), key, true); };
  gui.frame(layout);
  // The layout reads the key by reference, so the next frame sees the change and starts the fade
  // from extrude to bevel.
  key = CommandId::bevel;
  gui.frame(layout);
  EXPECT_EQ(frame.value, 0.0f);
  EXPECT_EQ(frame.key, ToolOptionsKey{CommandId::bevel});
  EXPECT_EQ(frame.previous_key, ToolOptionsKey{CommandId::extrude});
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
