// Pointer routing and gestures: the pure steps, then whole frames of the
// interface with a real document in the headless GUI.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/hud/routing.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

const HudRect kViewport{ImVec2(0, 82), ImVec2(1140, 900)};

// The regions of a plain viewport: a line of rows, no timeline.
HudRegions plain_regions(const HudRect& viewport) {
  return hud_regions(viewport, plan_viewport_hud(viewport, HudLayoutInputs{}, 0.0f), false);
}

TEST(SelectionGesture, StepsOfBoxLassoAndPath) {
  struct Case {
    const char* name;
    SelectionTool tool;
    std::vector<ImVec2> path;  // pointer on the frames after the press
    std::optional<ImVec2> click;
    std::vector<std::pair<float, float>> region;
    RegionKind kind;
  };
  const Case cases[] = {
      {"3 x 3 box is a click at its start",
       SelectionTool::box,
       {{102, 102}, {103, 103}},
       ImVec2(100, 100),
       {},
       RegionKind::drag},
      {"box spans start and pointer",
       SelectionTool::box,
       {{180, 120}, {150, 160}},
       std::nullopt,
       {{100, 100}, {150, 160}},
       RegionKind::box},
      {"lasso skips points under 3 apart",
       SelectionTool::lasso,
       {{110, 100}, {111, 101}, {110, 120}},
       std::nullopt,
       {{100, 100}, {110, 100}, {110, 120}},
       RegionKind::lasso},
      {"drag path", SelectionTool::drag, {{100, 130}}, std::nullopt, {{100, 100}, {100, 130}}, RegionKind::drag},
  };
  for (const Case& c : cases) {
    std::optional<SelectionGesture> gesture;
    (void)step_selection_gesture(gesture, c.tool,
                                 GestureInput{true, true, false, true, ImVec2(100, 100), ImVec2(100, 100)});
    for (const ImVec2& p : c.path)
      (void)step_selection_gesture(gesture, c.tool, GestureInput{false, true, false, true, p, std::nullopt});
    const GestureResult result =
        step_selection_gesture(gesture, c.tool, GestureInput{false, false, true, false, c.path.back(), std::nullopt});
    EXPECT_FALSE(gesture) << c.name;
    ASSERT_EQ(result.click.has_value(), c.click.has_value()) << c.name;
    if (c.click) {
      EXPECT_EQ(result.click->x, c.click->x) << c.name;
      EXPECT_FALSE(result.region) << c.name;
      continue;
    }
    ASSERT_TRUE(result.region) << c.name;
    EXPECT_EQ(*result.region, c.region) << c.name;
    EXPECT_EQ(result.kind, c.kind) << c.name;
  }
}

TEST(HudRegions, WhatTakesThePointerFromTheView) {
  HudRegions regions = plain_regions(kViewport);
  regions.tool_options = HudRect{ImVec2(14, 500), ImVec2(300, 780)};
  struct Case {
    ImVec2 p;
    bool paint;
    bool covered;
  };
  const Case cases[] = {
      {{500, 400}, false, false},                              // the free view
      {{100, 600}, false, true},                               // tool options
      {{500, 800}, false, true},                               // bottom strip (max.y - 112)
      {{800, 120}, false, true},                               // controls bar
      {{700, 120}, false, false},                              // left of the 365-point bar
      {{1000, 200}, false, true},                              // orientation and camera controls
      {{1100, 300}, false, true},                              // history controls
      {{1050, 500}, false, false}, {{1050, 500}, true, true},  // the paint HUD in paint mode
  };
  for (const Case& c : cases) {
    regions.paint_mode = c.paint;
    EXPECT_EQ(regions.covers(c.p), c.covered) << c.p.x << "," << c.p.y;
  }
}

RawInputEvent move_to(float x, float y) {
  RawInputEvent e;
  e.kind = RawInputEvent::Kind::pointer_move;
  e.x = x;
  e.y = y;
  return e;
}

RawInputEvent button(bool pressed, float x, float y, int which = 0) {
  RawInputEvent e;
  e.kind = RawInputEvent::Kind::pointer_button;
  e.pressed = pressed;
  e.button = which;
  e.x = x;
  e.y = y;
  return e;
}

// A slow frame holds many moves of a quick stroke. Each becomes a sample
// (moves under 3 points from the last one kept add nothing, the frame's last
// always counts), so a stroke crossing from face to face between two frames
// still paints up to the edge on both.
TEST(BrushStroke, EveryMoveOfTheFrameIsASample) {
  using Kind = BrushEvent::Kind;
  struct Case {
    const char* what;
    std::vector<RawInputEvent> events;
    std::optional<ImVec2> pointer;
    std::vector<std::pair<Kind, float>> expected;  // kind and x
  };
  const Case cases[] = {
      {"moves thinned, the last kept",
       {move_to(100, 100), move_to(101, 100), move_to(110, 100), move_to(111, 101), move_to(112, 101)},
       ImVec2(112, 101),
       {{Kind::move, 100}, {Kind::move, 110}, {Kind::move, 112}}},
      {"a press and a release in order, other buttons ignored",
       {button(true, 50, 60), button(true, 70, 60, 1), button(false, 55, 60)},
       ImVec2(55, 60),
       {{Kind::press, 50}, {Kind::release, 55}}},
      {"no move events: the pointer stands for the movement", {}, ImVec2(40, 40), {{Kind::move, 40}}},
      {"the pointer left: its moves, then the leave",
       {move_to(10, 10), move_to(20, 10)},
       std::nullopt,
       {{Kind::move, 10}, {Kind::move, 20}, {Kind::leave, 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<BrushEvent> events = brush_events(c.events, c.pointer, true);
    std::vector<std::pair<Kind, float>> got;
    for (const BrushEvent& e : events) got.emplace_back(e.kind, e.position.x);
    EXPECT_EQ(got, c.expected) << c.what;
  }

  HudRegions regions = plain_regions(kViewport);
  bool active = true;
  std::vector<BrushSample> samples;
  collect_brush_samples(active, brush_events(cases[0].events, cases[0].pointer, true), true, regions, samples);
  EXPECT_EQ(samples.size(), 3u);
}

TEST(BrushStroke, SkipsSamplesOverTheControlsAndEndsOnce) {
  HudRegions regions = plain_regions(kViewport);
  bool active = false;
  std::vector<BrushSample> samples;
  const std::vector<BrushEvent> events = {
      {BrushEvent::Kind::press, {500, 140}},
      {BrushEvent::Kind::move, {800, 120}},  // over the controls bar
      {BrushEvent::Kind::move, {520, 300}},
      {BrushEvent::Kind::release, {800, 110}},
  };
  collect_brush_samples(active, events, true, regions, samples);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].x, 500.0f);
  EXPECT_EQ(samples[1].x, 520.0f);
  EXPECT_EQ(samples[2].kind, 1u);
  EXPECT_FALSE(active);
  // A press on the history controls starts nothing.
  collect_brush_samples(active, std::vector<BrushEvent>{{BrushEvent::Kind::press, {1100, 300}}}, true, regions,
                        samples);
  EXPECT_FALSE(active);
  EXPECT_EQ(samples.size(), 3u);
}

// Whole frames: the real frame, a box in object mode, the gizmo where the
// shell would project it.
struct HudHarness {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  FrameInputs inputs;
  FrameOutput out;
  std::vector<FrameOutput> outputs;

  HudHarness() {
    commit_after_each_frame(gui, ui);
    writable_document(ui).selection.object_ids = {writable_document(ui).model.objects.at(0).id};
    // Origin (500, 500); X right, Y up, Z down-left, 100 points each.
    inputs.tool_overlays.gizmo_axes = std::array<float, 8>{500, 500, 600, 500, 500, 400, 450, 550};
    inputs.tool_overlays.gizmo_frame = TransformFrame{};
  }
  void frame() {
    gui.frame([&] { out = show_frame(ui, inputs); });
    outputs.push_back(out);
  }
  // Hover, press, move along `path`, release.
  void drag(ImVec2 from, const std::vector<ImVec2>& path, int button = 0) {
    gui.input.mouse_pos = from;
    frame();
    gui.input.mouse_down[button] = true;
    frame();
    for (const ImVec2& p : path) {
      gui.input.mouse_pos = p;
      frame();
    }
    gui.input.mouse_down[button] = false;
    frame();
  }
};

TEST(HudFrame, DraggingTheMoveArrowMovesTheObjectByWholeSteps) {
  struct Case {
    float travel;  // points; 100 points are one unit, a grid step is 25
    float moved;
  };
  const Case cases[] = {{32.5f, 0.25f}, {40.0f, 0.5f}};
  for (const Case& c : cases) {
    HudHarness h;
    const float before = writable_document(h.ui).model.objects[0].transform.position.x;
    const std::size_t depth = writable_document(h.ui).undo_stack.size();
    h.drag({640, 500}, {{640 + c.travel / 2, 500}, {640 + c.travel, 500}});
    EXPECT_FLOAT_EQ(h.ui.document().model.objects[0].transform.position.x - before, c.moved) << c.travel;
    EXPECT_EQ(h.ui.document().undo_stack.size(), depth + 1);
    EXPECT_FALSE(h.ui.tools.gizmo_drag);
    // The press on the handle never reached the view.
    for (const FrameOutput& o : h.outputs) {
      EXPECT_FALSE(o.click);
      EXPECT_FALSE(o.region);
      EXPECT_EQ(o.drag_delta[0], 0.0f);
    }
  }
}

// Vertices of the last frame drawn in exactly `color`.
int vertices_in(const HeadlessGui& gui, ImU32 color) {
  int count = 0;
  const ImDrawData* data = gui.draw_data();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) count += v.col == color ? 1 : 0;
  }
  return count;
}

// With the timeline open, the pointer over it takes the handles' input
// away, not the gizmo from view: the gizmo stays drawn, and a drag begun on
// one of its handles there moves nothing.
TEST(HudFrame, OverTheOpenTimelineTheGizmoStaysDrawnAndTakesNoInput) {
  HudHarness h;
  h.ui.view.preferences.animated_buttons = false;
  h.ui.timeline.timeline_open = true;
  // Origin (500, 700): the lower Y resize square lies at (500, 808), over
  // the timeline's band along the viewport's bottom.
  h.inputs.tool_overlays.gizmo_axes = std::array<float, 8>{500, 700, 600, 700, 500, 600, 450, 750};
  constexpr ImU32 kGizmoGreen = IM_COL32(59, 209, 87, 255);
  h.gui.input.mouse_pos = {300, 300};
  for (int i = 0; i < 3; ++i) h.frame();
  const int drawn = vertices_in(h.gui, kGizmoGreen);
  ASSERT_GT(drawn, 0) << "the gizmo is drawn with the pointer away from the timeline";
  h.gui.input.mouse_pos = {500, 808};
  h.frame();
  EXPECT_EQ(vertices_in(h.gui, kGizmoGreen), drawn) << "and with the pointer over it";
  const Transform before = h.ui.document().model.objects[0].transform;
  h.drag({500, 808}, {{500, 840}, {500, 870}});
  EXPECT_EQ(h.ui.document().model.objects[0].transform, before);
  EXPECT_FALSE(h.ui.tools.gizmo_drag);
  EXPECT_GT(vertices_in(h.gui, kGizmoGreen), 0);
}

// Only the left button grabs a handle: a right or middle drag that begins
// on the move arrow orbits (pans with Shift) and leaves the object alone.
TEST(HudFrame, RightOrMiddleDragFromAHandleOrbitsOrPans) {
  struct Case {
    int button;
    bool shift;
  };
  for (const Case c : {Case{1, false}, Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(testing::Message() << c.button << c.shift);
    HudHarness h;
    const float before = writable_document(h.ui).model.objects[0].transform.position.x;
    const std::size_t depth = writable_document(h.ui).undo_stack.size();
    h.gui.input.shift = c.shift;
    // Short moves: the pointer stays on the arrow all the way.
    h.drag({640, 500}, {{647, 500}, {652, 501}, {656, 500}}, c.button);
    float orbit = 0.0f, pan = 0.0f;
    for (const FrameOutput& o : h.outputs) {
      orbit += o.drag_delta[0];
      pan += o.pan_drag[0];
    }
    EXPECT_EQ(orbit != 0.0f, !c.shift);
    EXPECT_EQ(pan != 0.0f, c.shift);
    EXPECT_FALSE(h.ui.tools.gizmo_drag);
    EXPECT_EQ(h.ui.document().model.objects[0].transform.position.x, before);
    EXPECT_EQ(h.ui.document().undo_stack.size(), depth);
  }
}

TEST(HudFrame, ReleaseWhileTheTimelinePlaysLeavesNoOpenDrag) {
  HudHarness h;
  h.gui.input.mouse_pos = {640, 500};
  h.frame();
  h.gui.input.mouse_down[0] = true;
  h.frame();
  h.gui.input.mouse_pos = {680, 500};
  h.frame();
  ASSERT_TRUE(h.ui.tools.gizmo_drag);
  const float moved = writable_document(h.ui).model.objects[0].transform.position.x;
  h.ui.timeline.playing = true;  // the gizmo is gated out from here on
  h.frame();
  EXPECT_TRUE(h.ui.tools.gizmo_drag);  // still held
  h.gui.input.mouse_down[0] = false;
  h.frame();
  EXPECT_FALSE(h.ui.tools.gizmo_drag);
  EXPECT_FLOAT_EQ(h.ui.document().model.objects[0].transform.position.x, moved);  // the result is kept
}

TEST(HudFrame, BoxDragReportsARegionAndTinyBoxIsAClick) {
  HudHarness h;
  h.inputs.tool_overlays = {};
  h.ui.view.selection_tool = SelectionTool::box;
  h.ui.view.selection_operation = SelectionChange::add;
  h.drag({200, 250}, {{230, 270}, {300, 330}});
  const FrameOutput& last = h.outputs.back();
  ASSERT_TRUE(last.region);
  EXPECT_EQ(last.region_kind, RegionKind::box);
  EXPECT_EQ(*last.region, (std::vector<std::pair<float, float>>{{200, 250}, {300, 330}}));
  EXPECT_EQ(last.selection_combine, SelectionChange::add);
  for (std::size_t i = 0; i + 1 < h.outputs.size(); ++i) EXPECT_FALSE(h.outputs[i].region);

  h.outputs.clear();
  h.drag({400, 400}, {{402, 403}});
  EXPECT_TRUE(h.outputs.back().click);
  EXPECT_EQ(h.outputs.back().click_pos[0], 400.0f);
  EXPECT_FALSE(h.outputs.back().region);
}

TEST(HudFrame, OrbitOnlyWithTheClickToolAndAnUnlockedView) {
  struct Case {
    bool locked;
    SelectionTool tool;
    bool orbits;
  };
  const Case cases[] = {
      {false, SelectionTool::click, true}, {true, SelectionTool::click, false}, {false, SelectionTool::lasso, false}};
  for (const Case& c : cases) {
    HudHarness h;
    h.inputs.tool_overlays = {};
    h.ui.view.view_locked = c.locked;
    h.ui.view.selection_tool = c.tool;
    h.drag({300, 300}, {{320, 300}, {340, 310}});
    bool orbited = false;
    for (const FrameOutput& o : h.outputs) orbited |= o.drag_delta[0] != 0.0f;
    EXPECT_EQ(orbited, c.orbits) << c.locked << static_cast<int>(c.tool);
  }
}

// A right or middle drag orbits with any selection tool; with Shift it pans
// instead, by the pointer's whole travel once the drag has begun.
TEST(HudFrame, ShiftTurnsAMouseOrbitDragIntoAPan) {
  struct Case {
    int button;
    bool shift;
    SelectionTool tool;
    bool locked;
    bool orbits;
    bool pans;
  };
  const Case cases[] = {
      {1, false, SelectionTool::lasso, false, true, false}, {2, false, SelectionTool::click, false, true, false},
      {1, true, SelectionTool::lasso, false, false, true},  {2, true, SelectionTool::box, false, false, true},
      {2, true, SelectionTool::click, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << c.shift << static_cast<int>(c.tool) << c.locked);
    HudHarness h;
    h.inputs.tool_overlays = {};
    h.ui.view.selection_tool = c.tool;
    h.ui.view.view_locked = c.locked;
    h.gui.input.shift = c.shift;
    h.drag({300, 300}, {{320, 300}, {340, 310}, {350, 290}}, c.button);
    std::array<float, 2> orbit{}, pan{};
    for (const FrameOutput& o : h.outputs) {
      orbit[0] += o.drag_delta[0];
      orbit[1] += o.drag_delta[1];
      pan[0] += o.pan_drag[0];
      pan[1] += o.pan_drag[1];
      EXPECT_FALSE(o.click);
      EXPECT_FALSE(o.region);
    }
    EXPECT_EQ(orbit[0] != 0.0f, c.orbits);
    EXPECT_EQ(pan[0] != 0.0f, c.pans);
    if (c.pans) {
      // Past ImGui's drag threshold every move of the pointer pans.
      EXPECT_GE(pan[0], 30.0f);
      EXPECT_LE(pan[0], 50.0f);
    }
  }
}

TEST(HudFrame, KnifeTakesTheFreeClick) {
  HudHarness h;
  h.inputs.tool_overlays = {};
  writable_document(h.ui).active_tool = CommandId::cut;
  ASSERT_FALSE(h.ui.document().model.objects.empty());
  const SceneObject& object = writable_document(h.ui).model.objects.front();
  writable_document(h.ui).selection.object_ids = {object.id};
  writable_document(h.ui).selection.face_ids = {object.mesh.faces.front().id};
  h.gui.click({300, 300}, [&] { h.out = show_frame(h.ui, h.inputs); });
  EXPECT_EQ(h.out.tool_point.kind, ToolPointRequest::Kind::add);
  EXPECT_EQ(h.out.tool_point.tool, CommandId::cut);
  EXPECT_EQ(h.out.tool_point.x, 300.0f);
  EXPECT_FALSE(h.out.click);
  // The shell places the point on the faces selected when the frame was drawn.
  EXPECT_EQ(h.out.selection, h.ui.document().selection);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// A face of the box selected with `tool` active, and a handle from (500, 500)
// to `tip`; 0.01 model units per point.
void use_tool(HudHarness& h, CommandId tool, SelectionMode mode) {
  const SceneObject& box = writable_document(h.ui).model.objects.at(0);
  set_selection_mode(writable_document(h.ui), mode);
  writable_document(h.ui).selection.object_ids = {box.id};
  if (mode == SelectionMode::face) writable_document(h.ui).selection.face_ids = {box.mesh.faces.at(0).id};
  writable_document(h.ui).active_tool = tool;
  h.inputs.tool_overlays = {};
  h.inputs.tool_overlays.tool.drag_scale = 0.01f;
}

// The centre of the box's first face.
Vector3 first_face_centre(const UiState& ui) {
  const Mesh& mesh = ui.document().model.objects.at(0).mesh;
  Vector3 sum{};
  const Face& face = mesh.faces.at(0);
  for (const Uuid& id : face.vertex_ids) {
    for (const Vertex& vertex : mesh.vertices) {
      if (vertex.id == id)
        sum = Vector3{sum.x + vertex.position.x, sum.y + vertex.position.y, sum.z + vertex.position.z};
    }
  }
  const float n = static_cast<float>(face.vertex_ids.size());
  return Vector3{sum.x / n, sum.y / n, sum.z / n};
}

TEST(ToolHandles, PushPullDragCommitsTheSnappedDistanceOnce) {
  HudHarness h;
  use_tool(h, CommandId::push_pull, SelectionMode::face);
  h.inputs.tool_overlays.tool.segments = {{500, 500, 500, 400}};
  h.ui.tools.push_pull.amount = 0.1f;
  const std::size_t depth = writable_document(h.ui).undo_stack.size();
  const Vector3 before = first_face_centre(h.ui);
  h.drag({500, 400}, {{500, 385}, {500, 370}});  // 30 points: 0.3 units
  const Vector3 after = first_face_centre(h.ui);
  const float moved =
      std::sqrt((after.x - before.x) * (after.x - before.x) + (after.y - before.y) * (after.y - before.y) +
                (after.z - before.z) * (after.z - before.z));
  EXPECT_NEAR(moved, 0.25f, 1e-5f) << "the snapped distance";
  EXPECT_EQ(h.ui.document().undo_stack.size(), depth + 1);
  // The drag's distance is used up: the panel shows the committed amount,
  // and nothing waits for Apply.
  EXPECT_FLOAT_EQ(h.ui.tools.push_pull.amount, 0.25f);
  EXPECT_FALSE(h.ui.tools.pending_change(PendingTool::push_pull));
  EXPECT_FALSE(h.ui.tools.handle_drag(HandleDragTool::push_pull).live);

  // Press and release without motion: nothing.
  h.ui.tools.push_pull.amount = 0.75f;
  h.drag({500, 400}, {});
  EXPECT_EQ(h.ui.document().undo_stack.size(), depth + 1);
  EXPECT_FLOAT_EQ(h.ui.tools.push_pull.amount, 0.75f);
}

TEST(ToolHandles, EscapeMidDragPutsTheAmountBack) {
  HudHarness h;
  use_tool(h, CommandId::push_pull, SelectionMode::face);
  h.inputs.tool_overlays.tool.segments = {{500, 500, 500, 400}};
  h.ui.tools.push_pull.amount = 0.1f;
  const std::size_t depth = writable_document(h.ui).undo_stack.size();
  h.gui.input.mouse_pos = {500, 400};
  h.frame();
  h.gui.input.mouse_down[0] = true;
  h.frame();
  h.gui.input.mouse_pos = {500, 350};
  h.frame();
  ASSERT_FLOAT_EQ(h.ui.tools.push_pull.amount, 0.5f);
  RawInputEvent escape;
  escape.kind = RawInputEvent::Kind::key;
  escape.keycode = 27;
  escape.pressed = true;
  const std::vector<RawInputEvent> burst{escape};
  h.inputs.events = burst;
  h.frame();
  h.inputs.events = {};
  EXPECT_FLOAT_EQ(h.ui.tools.push_pull.amount, 0.1f);
  EXPECT_FALSE(h.ui.tools.handle_drag(HandleDragTool::push_pull).live);
  h.gui.input.mouse_down[0] = false;
  h.frame();
  EXPECT_EQ(h.ui.document().undo_stack.size(), depth);  // the release commits nothing
}

TEST(ToolHandles, ArcHeightStaysWithinAStepAndFour) {
  HudHarness h;
  use_tool(h, CommandId::arc, SelectionMode::face);
  h.inputs.tool_overlays.tool.segments = {{500, 500, 500, 400}};
  h.drag({500, 400}, {{500, 300}, {500, 150}});  // 2.5 units past 0.5
  EXPECT_FLOAT_EQ(h.ui.tools.arc.amount, 3.0f);
  h.drag({500, 400}, {{500, 300}, {500, 100}});
  EXPECT_FLOAT_EQ(h.ui.tools.arc.amount, 4.0f);
  h.drag({500, 400}, {{500, 700}, {500, 890}});
  EXPECT_FLOAT_EQ(h.ui.tools.arc.amount, 0.25f);
  EXPECT_TRUE(h.ui.tools.pending_change(PendingTool::arc));
}

TEST(ToolHandles, BevelSegmentsHandleAddsOneSegmentPerTwentyEightPoints) {
  HudHarness h;
  use_tool(h, CommandId::bevel, SelectionMode::object);
  h.inputs.tool_overlays.tool.segments = {{500, 500, 600, 500}, {500, 500, 500, 400}};
  h.inputs.tool_overlays.tool.kinds = {BevelHandleKind::segments, BevelHandleKind::amount};
  h.ui.tools.bevel.segments = 1;
  h.drag({600, 500}, {{628, 500}, {656, 500}});
  EXPECT_EQ(h.ui.tools.bevel.segments, 3u);
  h.drag({600, 500}, {{400, 500}});
  EXPECT_EQ(h.ui.tools.bevel.segments, 1u);
  // The amount handle floors at one grid step.
  h.drag({500, 400}, {{500, 600}});
  EXPECT_FLOAT_EQ(h.ui.tools.bevel.amount, 0.25f);
}

TEST(ToolHandles, NearestInsetHandleWinsAndTiesGoToTheFirst) {
  const std::vector<std::array<float, 4>> handles = {{0, 0, 600, 500}, {0, 0, 615, 500}, {0, 0, 620, 500}};
  EXPECT_EQ(nearest_handle(handles, kViewport, {610, 500}, 22.0f), 1u);
  EXPECT_EQ(nearest_handle(handles, kViewport, {607.5f, 500}, 22.0f), 0u);
  EXPECT_FALSE(nearest_handle(handles, kViewport, {700, 500}, 22.0f));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Drawing never changes the document: frames with each tool active (handles
// projected over the pointer, previews asked) leave revision and history.
TEST(HudFrame, DrawingWithEachToolChangesNothing) {
  const CommandId tools[] = {CommandId::move,       CommandId::resize,    CommandId::rotate,  CommandId::offset,
                             CommandId::circlify,   CommandId::push_pull, CommandId::extrude, CommandId::inset,
                             CommandId::arc,        CommandId::cut,       CommandId::lathe,   CommandId::loop_cut,
                             CommandId::edge_slide, CommandId::solidify,  CommandId::bevel,   CommandId::array};
  HudHarness h;
  for (const CommandId tool : tools) {
    use_tool(h, tool, SelectionMode::face);
    h.inputs.tool_overlays.gizmo_axes = std::array<float, 8>{500, 500, 600, 500, 500, 400, 450, 550};
    h.inputs.tool_overlays.gizmo_frame = TransformFrame{};
    // Each tool's handles reach over the pointer: a segment's tip, or its points.
    h.inputs.tool_overlays.tool.segments = {{500, 500, 500, 400}};
    h.inputs.tool_overlays.tool.points = tool == CommandId::lathe
                                             ? std::vector<std::array<float, 2>>{{500, 400}}
                                             : std::vector<std::array<float, 2>>{{500, 400}, {520, 420}, {480, 430}};
    h.ui.tools.pending_changes.fill(true);
    const std::uint64_t revision = writable_document(h.ui).revision;
    const std::size_t depth = writable_document(h.ui).undo_stack.size();
    const ProjectModel model = writable_document(h.ui).model;
    h.gui.input.mouse_pos = {500, 400};  // over the handles
    for (int i = 0; i < 2; ++i) h.frame();
    EXPECT_EQ(h.ui.document().revision, revision) << static_cast<int>(tool);
    EXPECT_EQ(h.ui.document().undo_stack.size(), depth) << static_cast<int>(tool);
    EXPECT_EQ(h.ui.document().model, model) << static_cast<int>(tool);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
