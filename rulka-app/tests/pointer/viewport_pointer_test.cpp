// Pointer work over the viewport against the starter box seen by the
// starter camera: the renderer's snapshot without GL, picks as the frame
// makes them from the interface's output.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "documents.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "viewport_pointer.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

// Gives each test a new document with one box, a synced renderer and an empty selection. Tests
// fill in a FrameOutput by hand and pass it to apply_viewport_pointer, then read the document, the
// tool state or the renderer's hover pick.
class ViewportPointer : public ::testing::Test {
 protected:
  // Pointer positions are in points and the viewport rectangle in physical pixels. At 2 pixels per
  // point the rectangle below spans 0 to 600 across and 82 to 432 down, in points.
  static constexpr float kPixelsPerPoint = 2.0f;
  // Declared before ui so that the seed is already in force when the document and its ids are
  // created.
  ScopedSeededIds ids_{35};
  ui::UiState ui = ui::UiState::create(new_untitled_document());
  render::ViewportRenderer renderer;
  // Offset as under the menu bar and toolbar, in physical pixels.
  render::ViewportRect rect{0, 164, 1200, 700};
  Uuid box;

  void SetUp() override {
    ASSERT_EQ(ui.document().model.objects.size(), 1u);
    box = writable_document(ui).model.objects.front().id;
    // The camera comes from a freshly opened document, the same view a user starts with. The
    // snapshot must be synced as well, since box_centre() reads its vertex records from the
    // renderer and not from the model.
    render::set_camera_state(renderer, new_open_document(writable_document(ui).model).editor_state.camera);
    render::sync_scene_snapshot(renderer, writable_document(ui).model);
    // Starts from an empty selection, so whatever a test finds selected was put there by its own
    // pointer input.
    writable_document(ui).selection = SelectionState{};
  }

  // The selection is replaced before the mode is set, so elements picked in an earlier case cannot
  // leak into the next one.
  void set_mode(SelectionMode mode) {
    writable_document(ui).selection = SelectionState{};
    writable_document(ui).selection.mode = mode;
  }
  // The box's centre on screen, in points.
  std::array<float, 2> box_centre() const {
    Vector3 sum{0, 0, 0};
    for (const render::VertexRecord& v : renderer.vertex_records) {
      if (v.object_id == box) sum = sum + v.position;
    }
    // Divides by the count of all vertex records, which matches the sum only because the box is
    // the sole object in the scene. A second object would pull the result off centre.
    const auto n = static_cast<float>(renderer.vertex_records.size());
    return to_points(render::project_to_screen(Vector3{sum.x / n, sum.y / n, sum.z / n}, renderer.camera, rect));
  }
  std::array<float, 2> to_points(render::ScreenPoint p) const { return {p.x / kPixelsPerPoint, p.y / kPixelsPerPoint}; }
  // Empty space: the viewport's top left corner.
  std::array<float, 2> empty_space() const {
    // Four pixels in from the corner: (0 + 4) / 2 = 2 and (164 + 4) / 2 = 84 points, just inside
    // the viewport and clear of the box.
    return {(static_cast<float>(rect.x) + 4) / kPixelsPerPoint, (static_cast<float>(rect.y) + 4) / kPixelsPerPoint};
  }
  // Copies the selection as it is now, so call this after set_mode or an earlier click; later
  // changes to the document do not reach the copy.
  ui::FrameOutput frame() const {
    ui::FrameOutput out;
    out.selection = ui.document().selection;
    return out;
  }
  // Runs one whole frame with a single click, replacing the selection unless told otherwise.
  void click(std::array<float, 2> at, SelectionChange combine = SelectionChange::replace) {
    ui::FrameOutput out = frame();
    out.click = true;
    out.click_pos = at;
    out.selection_combine = combine;
    apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
  }
  // Searches the model itself, so a picked id is checked against real faces of the box and not
  // against the renderer's own data.
  bool owns_face(const Uuid& face) const {
    for (const Face& f : ui.document().model.objects.front().mesh.faces) {
      if (f.id == face) return true;
    }
    return false;
  }
};

TEST_F(ViewportPointer, ClickSelectsWhatLiesUnderThePointer) {
  struct Case {
    const char* what;
    SelectionMode mode;
    bool on_box;
    // A face pick also selects the object that owns the face, hence 1 and 1 for the face on the
    // box.
    std::size_t objects, faces;
  };
  const Case cases[] = {
      {"object on the box", SelectionMode::object, true, 1, 0},
      {"object on empty space", SelectionMode::object, false, 0, 0},
      {"face on the box", SelectionMode::face, true, 1, 1},
      {"face on empty space", SelectionMode::face, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_mode(c.mode);
    click(c.on_box ? box_centre() : empty_space());
    const SelectionState& s = writable_document(ui).selection;
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.object_ids.size(), c.objects);
    EXPECT_EQ(s.face_ids.size(), c.faces);
    if (c.objects == 1) {
      EXPECT_TRUE(s.object_ids.contains(box));
      EXPECT_EQ(s.active_object_id, box);
    }
    if (c.faces == 1) {
      EXPECT_TRUE(owns_face(*s.face_ids.begin()));
      EXPECT_EQ(s.active_face_id, *s.face_ids.begin());
    }
  }
}

TEST_F(ViewportPointer, ClickOnEmptySpaceClearsAndAClickStartsANewUndoEntry) {
  click(box_centre());
  ASSERT_TRUE(ui.document().selection.object_ids.contains(box));
  writable_document(ui).selection.mode = SelectionMode::face;
  // Plants a gesture key as if a drag had just ended. Without it the check for none below would
  // pass even if the click left the key alone.
  writable_document(ui).last_coalescing_key = CoalescingKey{CoalescingKey::Kind::gesture, box};
  click(empty_space());
  // Replace with nothing empties every set and keeps the mode.
  SelectionState cleared;
  cleared.mode = SelectionMode::face;
  EXPECT_EQ(ui.document().selection, cleared);
  // Selecting is no edit of its own, but the next gesture is a new step.
  EXPECT_EQ(ui.document().last_coalescing_key.kind, CoalescingKey::Kind::none);
  // undo() returns false because there is nothing to take back, which shows that neither click
  // recorded an entry.
  EXPECT_FALSE(undo(writable_document(ui)));
}

// The three clicks build on each other: the box is added, survives an add of nothing, and is then
// removed, so their order matters.
TEST_F(ViewportPointer, AddAndRemoveCombineWithTheSelection) {
  click(box_centre(), SelectionChange::add);
  EXPECT_TRUE(ui.document().selection.object_ids.contains(box));
  click(empty_space(), SelectionChange::add);  // add nothing: kept
  EXPECT_TRUE(ui.document().selection.object_ids.contains(box));
  click(box_centre(), SelectionChange::remove);
  EXPECT_TRUE(ui.document().selection.object_ids.empty());
}

TEST_F(ViewportPointer, HoverHighlightsThePickedElementAndClearsOffTheViewport) {
  set_mode(SelectionMode::face);
  ui::FrameOutput out = frame();
  out.hover = true;
  out.hover_pos = box_centre();
  apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
  EXPECT_EQ(renderer.hover_pick.kind, ViewportPick::Kind::face);
  EXPECT_EQ(renderer.hover_pick.object_id, box);
  EXPECT_TRUE(owns_face(renderer.hover_pick.element_id));
  EXPECT_TRUE(ui.document().selection.face_ids.empty());  // hovering selects nothing

  // The same output is sent again with hover off but the old position still set, so it is the flag
  // and not the position that clears the highlight.
  out.hover = false;
  apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
  EXPECT_EQ(renderer.hover_pick.kind, ViewportPick::Kind::nothing);
}

TEST_F(ViewportPointer, RegionSelectsWhatTheBoxCovers) {
  struct Case {
    const char* what;
    SelectionMode mode;
    // Two opposite corners of the box, in points like the other pointer positions.
    std::vector<std::pair<float, float>> corners;
    bool hit;
  };
  const float w = static_cast<float>(rect.width) / kPixelsPerPoint;
  // The large box runs from (0, 82) to (600, 2000), well past the viewport's lower edge at 432, so
  // a region may reach outside it. The small one covers (1, 83) to (6, 88), a 5 point square in
  // the empty corner.
  const Case cases[] = {
      {"whole viewport, objects",
       SelectionMode::object,
       {{0, static_cast<float>(rect.y) / kPixelsPerPoint}, {w, 2000}},
       true},
      {"whole viewport, faces",
       SelectionMode::face,
       {{0, static_cast<float>(rect.y) / kPixelsPerPoint}, {w, 2000}},
       true},
      {"empty corner, objects",
       SelectionMode::object,
       {{1, static_cast<float>(rect.y) / kPixelsPerPoint + 1}, {6, static_cast<float>(rect.y) / kPixelsPerPoint + 6}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_mode(c.mode);
    // Set again for each case, so that the reset to none is seen for a region that hits and for
    // one that misses.
    writable_document(ui).last_coalescing_key = CoalescingKey{CoalescingKey::Kind::gesture, box};
    ui::FrameOutput out = frame();
    out.region = c.corners;
    out.region_kind = ui::RegionKind::box;
    apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
    const SelectionState& s = writable_document(ui).selection;
    EXPECT_EQ(s.object_ids.contains(box), c.hit);
    if (c.mode == SelectionMode::face) {
      EXPECT_EQ(!s.face_ids.empty(), c.hit);
    }
    // The next edit starts a new undo entry either way.
    EXPECT_EQ(ui.document().last_coalescing_key.kind, CoalescingKey::Kind::none);
    EXPECT_EQ(ui.document().selection.mode, c.mode);
  }
}

TEST_F(ViewportPointer, RegionIsIgnoredWhileAligningToAFace) {
  writable_document(ui).active_tool = CommandId::align_to_face;
  ui::FrameOutput out = frame();
  // This region would cover the whole viewport, box included, so the empty selection below is due
  // to the active tool and not to a miss.
  out.region = std::vector<std::pair<float, float>>{{0, 0}, {2000, 2000}};
  out.region_kind = ui::RegionKind::box;
  apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
  EXPECT_TRUE(ui.document().selection.object_ids.empty());
}

TEST_F(ViewportPointer, LathePointsAreAddedMovedAndHoveredOnTheProfilePlane) {
  writable_document(ui).active_tool = CommandId::lathe;
  // Turns a point in the world into the pointer position that lies over it. The tests use z = 0,
  // the profile plane, so the tool should get the same x and y back, within 1e-4 for rounding.
  const auto at = [&](Vector3 p) { return to_points(render::project_to_screen(p, renderer.camera, rect)); };
  ui::FrameOutput out = frame();
  out.tool_point = {ui::ToolPointRequest::Kind::add, 0, at({0.5f, 1.0f, 0})[0], at({0.5f, 1.0f, 0})[1],
                    CommandId::lathe};
  // Adding a point and hovering happen in the same frame, at different places, to show that each
  // keeps its own position.
  out.hover = true;
  out.hover_pos = at({0.75f, 0.25f, 0});
  apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
  ASSERT_EQ(ui.tools.lathe.points.size(), 1u);
  EXPECT_NEAR(ui.tools.lathe.points[0].x, 0.5f, 1e-4f);
  EXPECT_NEAR(ui.tools.lathe.points[0].y, 1.0f, 1e-4f);
  ASSERT_TRUE(ui.tools.lathe.hover_point.has_value());
  EXPECT_NEAR(ui.tools.lathe.hover_point->x, 0.75f, 1e-4f);
  EXPECT_NEAR(ui.tools.lathe.hover_point->y, 0.25f, 1e-4f);

  struct Case {
    const char* what;
    std::uint64_t index;
    Vector2 expected;
  };
  // The second case relies on the first having moved the point to (0.25, 1.5). Index 3 is out of
  // range with one point stored, and it aims at (1.0, 0.5), so a wrong move would show in the
  // coordinates.
  const Case cases[] = {{"move the first", 0, {0.25f, 1.5f}}, {"a stale index moves nothing", 3, {0.25f, 1.5f}}};
  const std::array<float, 2> target = at({0.25f, 1.5f, 0});
  const std::array<float, 2> elsewhere = at({1.0f, 0.5f, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out = frame();
    const std::array<float, 2> p = c.index == 0 ? target : elsewhere;
    out.tool_point = {ui::ToolPointRequest::Kind::move, c.index, p[0], p[1], CommandId::lathe};
    apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
    ASSERT_EQ(ui.tools.lathe.points.size(), 1u);
    EXPECT_NEAR(ui.tools.lathe.points[0].x, c.expected.x, 1e-4f);
    EXPECT_NEAR(ui.tools.lathe.points[0].y, c.expected.y, 1e-4f);
    EXPECT_FALSE(ui.tools.lathe.hover_point.has_value());  // not hovering this frame
  }
}

TEST_F(ViewportPointer, KnifePointsLandOnTheSelectedFaceOnly) {
  set_mode(SelectionMode::face);
  // The knife works on a selected face, so one is picked first. The cut point then goes to the
  // same screen position and therefore lands on that face.
  click(box_centre());
  ASSERT_EQ(ui.document().selection.face_ids.size(), 1u);
  const Uuid face = *writable_document(ui).selection.face_ids.begin();
  writable_document(ui).active_tool = CommandId::cut;

  ui::FrameOutput out = frame();
  out.tool_point = {ui::ToolPointRequest::Kind::add, 0, box_centre()[0], box_centre()[1], CommandId::cut};
  apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
  ASSERT_TRUE(ui.tools.knife_points.has_value());
  EXPECT_EQ(ui.tools.knife_points->object_id, box);
  EXPECT_EQ(ui.tools.knife_points->face_id, face);
  ASSERT_EQ(ui.tools.knife_points->points.size(), 1u);
  // Kept to compare exactly, without a tolerance: a point that was not touched must be identical.
  const Vector3 first = ui.tools.knife_points->points[0];

  // Off the face: nothing added, nothing moved.
  out.tool_point = {ui::ToolPointRequest::Kind::add, 0, empty_space()[0], empty_space()[1], CommandId::cut};
  apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
  out.tool_point = {ui::ToolPointRequest::Kind::move, 0, empty_space()[0], empty_space()[1], CommandId::cut};
  apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
  ASSERT_EQ(ui.tools.knife_points->points.size(), 1u);
  EXPECT_EQ(ui.tools.knife_points->points[0], first);
  // A stale index is ignored.
  out.tool_point = {ui::ToolPointRequest::Kind::move, 5, box_centre()[0], box_centre()[1], CommandId::cut};
  apply_viewport_pointer(ui, renderer, out, rect, kPixelsPerPoint);
  // Index 5 points past the single stored point. The request must neither move a point nor grow
  // the list.
  EXPECT_EQ(ui.tools.knife_points->points.size(), 1u);
}

TEST_F(ViewportPointer, ViewCommandsMoveTheCameraAndNoneLeavesIt) {
  const render::ViewportCamera start = renderer.camera;
  struct Case {
    const char* what;
    ui::ViewCommand command;
    bool moves;
  };
  const Case cases[] = {
      {"none", ui::ViewCommand::none, false},    {"unknown", static_cast<ui::ViewCommand>(8), false},
      {"top", ui::ViewCommand::top, true},       {"front", ui::ViewCommand::front, true},
      {"bottom", ui::ViewCommand::bottom, true}, {"look at the centre", ui::ViewCommand::look_at_center, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each command starts from the same camera, so a view that equals the one left by the previous
    // case still counts as a move.
    renderer.camera = start;
    apply_view_command(renderer, c.command);
    EXPECT_EQ(!(renderer.camera == start), c.moves);
  }
  // Top and bottom look straight down and up.
  renderer.camera = start;
  apply_view_command(renderer, ui::ViewCommand::top);
  const float top = renderer.camera.pitch;
  // Bottom is applied straight after top, without going back to the start, so it has to set the
  // pitch outright. The sign tells the two apart: positive for top, negative for bottom.
  apply_view_command(renderer, ui::ViewCommand::bottom);
  EXPECT_GT(top, 1.0f);
  EXPECT_LT(renderer.camera.pitch, -1.0f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
