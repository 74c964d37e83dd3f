// The transform gizmo's drag on a real document, and the handle helpers.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/hud/transform_gizmo.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/shell/shortcuts.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/option_rows.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Puts the box in both the selected set and the active slot, and leaves every other setting as the
// new document has it.
UiState box_selected() {
  UiState ui = UiState::create(new_document());
  writable_document(ui).selection.object_ids = {writable_document(ui).model.objects.at(0).id};
  writable_document(ui).selection.active_object_id = writable_document(ui).model.objects.at(0).id;
  return ui;
}

// Returns a reference into the live document, so callers copy the values they want to compare
// before they start a drag.
const Transform& box_transform(const UiState& ui) { return ui.document().model.objects.at(0).transform; }

// Press, `steps` frames of motion `delta` each, release: one handle's drag,
// each frame's requests committed after it.
void drag(UiState& ui, const GizmoHandle& handle, ImVec2 direction, float points_per_unit, ImVec2 delta,
          int steps = 1) {
  // One default frame serves the whole gesture. In the response flags below, the second is set
  // only on the press, the fourth only on the release, and the third on the press and during
  // motion.
  const TransformFrame frame;
  (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, true, true, false}, handle,
                          direction, points_per_unit, frame, ImVec2(0, 0));
  commit_requests(ui);
  // The delta is per frame, so the pointer's total travel is steps times delta.
  for (int i = 0; i < steps; ++i) {
    (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, false, true, false}, handle,
                            direction, points_per_unit, frame, delta);
    commit_requests(ui);
  }
  (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, false, false, true}, handle,
                          direction, points_per_unit, frame, ImVec2(0, 0));
  commit_requests(ui);
}

TEST(GizmoDrag, MoveSnapsToTheGridStep) {
  struct Case {
    float grid_steps;  // pointer travel in grid steps
    float moved;
  };
  // 4 subdivisions: a step of 0.25; 100 points per unit.
  const Case cases[] = {{1.3f, 0.25f}, {1.6f, 0.5f}, {-1.6f, -0.5f}, {0.4f, 0.0f}};
  // A grid step is 25 points here. For 1.3 steps, each of four frames moves 8.125 points, 32.5 in
  // all or 0.325 units, which snaps to 0.25. A single frame is only 0.08125 units and would snap
  // to zero by itself, so the snap has to work on the accumulated travel.
  for (const Case& c : cases) {
    UiState ui = box_selected();
    const float before = box_transform(ui).position.x;
    // Travel split over several frames adds up.
    drag(ui, GizmoHandle{GizmoHandleKind::move, 1, 0}, ImVec2(1, 0), 100.0f, ImVec2(c.grid_steps * 25.0f / 4.0f, 0), 4);
    EXPECT_FLOAT_EQ(box_transform(ui).position.x - before, c.moved) << c.grid_steps;
    // The release closes the drag in every case, including the one whose travel snaps to no
    // movement.
    EXPECT_FALSE(ui.tools.gizmo_drag) << c.grid_steps;
  }
}

TEST(GizmoDrag, OneDragIsOneUndoStep) {
  UiState ui = box_selected();
  const std::size_t depth = writable_document(ui).undo_stack.size();
  const float before = box_transform(ui).position.y;
  // The handle is on axis 1 while its screen direction is still +X, so horizontal pointer travel
  // moves the box along Y. Five frames of 30 points make 150 points, or 1.5 units, already a whole
  // number of grid steps.
  drag(ui, GizmoHandle{GizmoHandleKind::move, 1, 1}, ImVec2(1, 0), 100.0f, ImVec2(30, 0), 5);
  // Each of the five motion frames is committed separately, yet together they add a single undo
  // entry.
  EXPECT_EQ(ui.document().undo_stack.size(), depth + 1);
  EXPECT_FLOAT_EQ(box_transform(ui).position.y - before, 1.5f);
}

TEST(GizmoDrag, ResizeEndsGrowOnTheirOwnSideAndFloorAtOneTwentieth) {
  struct Case {
    std::int8_t sign;
    float travel;  // points along +X, 100 per unit
    float scale;
  };
  // The box reaches 1 from its centre along X.
  const Case cases[] = {
      {1, 100.0f, 2.0f},                          // +1 on the positive end doubles
      {-1, -100.0f, 2.0f},                        // the negative end dragged outward grows too
      {1, -50.0f, 0.5f},    {-1, 100.0f, 0.05f},  // inward onto the centre: the floor
      {1, -1000.0f, 0.05f},
  };
  // Travel is divided by 100 and multiplied by the handle's sign, then added to the reach of 1.
  // For the negative end dragged by -100 this gives 1 + 1 = 2; dragged by +100 it gives 1 - 1 = 0,
  // which is raised to the floor of 0.05.
  for (const Case& c : cases) {
    UiState ui = box_selected();
    const float before = box_transform(ui).scale.x;
    drag(ui, GizmoHandle{GizmoHandleKind::resize_axis, c.sign, 0}, ImVec2(1, 0), 100.0f, ImVec2(c.travel, 0));
    EXPECT_NEAR(box_transform(ui).scale.x / before, c.scale, 1e-5f) << int{c.sign} << " " << c.travel;
    // Compares Y with the starting X scale, which works because the box starts with the same scale
    // on both axes.
    EXPECT_FLOAT_EQ(box_transform(ui).scale.y, before) << int{c.sign};
  }
}

TEST(GizmoDrag, UniformResizeDoublesAtNinetySixPointsAndFloors) {
  const float diagonal = 1.0f / std::sqrt(2.0f);
  struct Case {
    float travel;
    float factor;
  };
  // The motion runs along the handle's own unit diagonal, so its projection is the travel itself.
  // 96 points give 1 + 96/96 = 2, and -96 gives 0, raised to 0.05. The 144.25 points per unit
  // passed below must not matter: dividing by it would give about 1.67 instead of 2.
  const Case cases[] = {{96.0f, 2.0f}, {-96.0f, 0.05f}, {-400.0f, 0.05f}};
  for (const Case& c : cases) {
    UiState ui = box_selected();
    const Vector3 before = box_transform(ui).scale;
    drag(ui, GizmoHandle{GizmoHandleKind::resize_uniform, 1, 0}, ImVec2(-diagonal, -diagonal), 144.25f,
         ImVec2(-c.travel * diagonal, -c.travel * diagonal));
    EXPECT_NEAR(box_transform(ui).scale.x / before.x, c.factor, 1e-4f) << c.travel;
    EXPECT_NEAR(box_transform(ui).scale.z / before.z, c.factor, 1e-4f) << c.travel;
  }
}

TEST(GizmoDrag, RotationSnapsToTheRotationStep) {
  UiState ui = box_selected();
  // The snap is set in degrees, while the stored rotation is in radians, hence the factor
  // 0.017453292 below. 20 / 15 is about 1.33 steps, which rounds to one step of 15 degrees.
  ui.tools.rotation_snap = 15.0f;
  // 92 points per radian; 20 degrees of travel snap to 15.
  drag(ui, GizmoHandle{GizmoHandleKind::rotate, 1, 2}, ImVec2(1, 0), 92.0f, ImVec2(92.0f * 20.0f * 0.017453292f, 0));
  // Only the size of the turn is checked; the absolute value leaves its direction open.
  EXPECT_NEAR(std::abs(box_transform(ui).rotation.z), 15.0f * 0.017453292f, 1e-4f);
}

TEST(GizmoDrag, PressAndReleaseWithoutMotionCommitsNothing) {
  UiState ui = box_selected();
  const std::uint64_t revision = writable_document(ui).revision;
  const std::size_t depth = writable_document(ui).undo_stack.size();
  // Includes one held frame with zero delta between press and release, so even that must leave the
  // revision and the undo stack alone.
  drag(ui, GizmoHandle{GizmoHandleKind::move, 1, 0}, ImVec2(1, 0), 100.0f, ImVec2(0, 0));
  EXPECT_EQ(ui.document().revision, revision);
  EXPECT_EQ(ui.document().undo_stack.size(), depth);
}

TEST(GizmoDrag, ReleaseOnAnotherHandleKeepsTheDragOpen) {
  UiState ui = box_selected();
  const TransformFrame frame;
  (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, true, true, false},
                          GizmoHandle{GizmoHandleKind::move, 1, 0}, ImVec2(1, 0), 100.0f, frame, ImVec2());
  commit_requests(ui);
  (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{false, false, false, true},
                          GizmoHandle{GizmoHandleKind::move, 1, 1}, ImVec2(1, 0), 100.0f, frame, ImVec2());
  commit_requests(ui);
  // The release came from the axis 1 handle, while the open drag belongs to axis 0, so it must not
  // end it.
  EXPECT_TRUE(ui.tools.gizmo_drag);
  // A new start ends the open drag first, keeping what it did.
  (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, false, true, false},
                          GizmoHandle{GizmoHandleKind::move, 1, 0}, ImVec2(1, 0), 100.0f, frame, ImVec2(50, 0));
  commit_requests(ui);
  // Taken after the 50-point motion has been committed, which shows the earlier drag still accepts
  // movement after the stray release.
  const float moved = box_transform(ui).position.x;
  (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, true, true, false},
                          GizmoHandle{GizmoHandleKind::move, 1, 2}, ImVec2(1, 0), 100.0f, frame, ImVec2());
  commit_requests(ui);
  // The next line reads through gizmo_drag, so an empty one has to stop the test here.
  ASSERT_TRUE(ui.tools.gizmo_drag);
  EXPECT_EQ(ui.tools.gizmo_drag->handle.axis, 2u);
  EXPECT_FLOAT_EQ(box_transform(ui).position.x, moved);
}

TEST(GizmoDrag, EscapeRestoresTheDocumentAndBothStacks) {
  UiState ui = box_selected();
  // A redo entry that the drag must not lose.
  edit::SetRenderSettings change{writable_document(ui).model.render_settings};
  // Committing this edit and then undoing it leaves exactly one entry on the redo stack.
  change.settings.exposure += 1.0f;
  ASSERT_TRUE(commit_standalone_edit(writable_document(ui), DocumentEdit{change}));
  ASSERT_TRUE(undo(writable_document(ui)));
  // A full copy of the model, so the comparison after Escape covers everything in it, not just the
  // box's position.
  const ProjectModel model = writable_document(ui).model;
  const std::size_t undo_depth = writable_document(ui).undo_stack.size();
  const std::size_t redo_depth = writable_document(ui).redo_stack.size();
  ASSERT_EQ(redo_depth, 1u);

  const TransformFrame frame;
  (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, true, true, false},
                          GizmoHandle{GizmoHandleKind::move, 1, 0}, ImVec2(1, 0), 100.0f, frame, ImVec2());
  commit_requests(ui);
  (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, false, true, false},
                          GizmoHandle{GizmoHandleKind::move, 1, 0}, ImVec2(1, 0), 100.0f, frame, ImVec2(80, 0));
  commit_requests(ui);
  // Without a real change before Escape, the restore check below would pass even if cancelling did
  // nothing.
  ASSERT_NE(ui.document().model, model);

  RawInputEvent escape;
  escape.kind = RawInputEvent::Kind::key;
  escape.keycode = 27;  // SDL's Escape
  escape.pressed = true;
  const std::vector<RawInputEvent> burst{escape};
  FrameEvents events = frame_events_of(burst);
  run_always_live_shortcuts(ui, events, false);
  commit_requests(ui);
  EXPECT_FALSE(ui.tools.gizmo_drag);
  EXPECT_EQ(ui.document().model, model);
  EXPECT_EQ(ui.document().undo_stack.size(), undo_depth);
  // The redo entry made before the drag must still be there, so cancelling has to bring back this
  // stack as well as the model.
  EXPECT_EQ(ui.document().redo_stack.size(), redo_depth);
}

TEST(HandleHelpers, SegmentDistanceAndNearTest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    ImVec2 point, a, b;
    float distance;
  };
  // In the second case the projection falls 4 before the start and is clamped to it, giving
  // sqrt(16 + 9) = 5. The third segment is too short to project onto reliably, so the distance is
  // simply 5 to its start.
  const Case cases[] = {
      {{5, 3}, {0, 0}, {10, 0}, 3.0f},
      {{-4, 3}, {0, 0}, {10, 0}, 5.0f},      // clamped to the start
      {{3, 4}, {0, 0}, {0.0005f, 0}, 5.0f},  // degenerate: distance to the start
  };
  for (const Case& c : cases) EXPECT_NEAR(distance_to_segment(c.point, c.a, c.b), c.distance, 1e-5f);
  // The point is exactly 3 away and counts as near, so the radius is inclusive; 2.9 just misses.
  EXPECT_TRUE(point_near_segment({0, 0}, {10, 0}, 3.0f, {5, 3}));
  EXPECT_FALSE(point_near_segment({0, 0}, {10, 0}, 2.9f, {5, 3}));
  // A point that is not a number is never near, whatever the segment.
  EXPECT_FALSE(point_near_segment({0, 0}, {10, 0}, 3.0f, {nan, nan}));
  // The start is unusable here, but the point lies about 1.41 from the tip at (10, 0), within the
  // radius of 3.
  EXPECT_TRUE(point_near_segment({nan, 0}, {10, 0}, 3.0f, {11, 1}));  // the tip still counts
}

TEST(HandleHelpers, SnapAndColours) {
  // 0.375 / 0.25 is 1.5 steps, which rounds to 2; its mirror image rounds to -2, not -1.
  EXPECT_FLOAT_EQ(snap_to_step(0.375f, 0.25f), 0.5f);  // halves away from zero
  EXPECT_FLOAT_EQ(snap_to_step(-0.375f, 0.25f), -0.5f);
  // 0.3 / 0.015625 is 19.2 steps, so 19 steps remain: 0.296875.
  EXPECT_FLOAT_EQ(snap_to_step(0.3f, 0.015625f), 0.296875f);
  // A step of zero turns snapping off and returns the value as it came.
  EXPECT_FLOAT_EQ(snap_to_step(0.3f, 0.0f), 0.3f);
  const ImU32 accent = IM_COL32(255, 214, 51, 255);
  // The first flag brightens the colour: blue rises from 51 to 94, green stops at 255 and alpha is
  // unchanged.
  EXPECT_EQ(gizmo_handle_color(accent, true, false), IM_COL32(255, 255, 94, 255));
  // The second flag scales each colour channel to three fifths and drops the fraction, so 51
  // becomes 30, and it lowers alpha as well.
  EXPECT_EQ(gizmo_handle_color(accent, false, true), IM_COL32(153, 128, 30, 46));
  // With both flags set the result equals the dimmed colour, so the second flag wins over the
  // first.
  EXPECT_EQ(gizmo_handle_color(accent, true, true), IM_COL32(153, 128, 30, 46));
  EXPECT_EQ(gizmo_handle_color(accent, false, false), accent);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
