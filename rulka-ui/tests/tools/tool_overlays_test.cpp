// The frame's placement: the transform gizmo and the active tool's handles,
// in points, with the camera the shell hands over.
#include <gtest/gtest.h>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

constexpr float kPixelsPerPoint = 2.0f;

HandleView starter_view() {
  HandleView view;
  view.camera.yaw = 0.6f;
  view.camera.pitch = 0.3f;
  view.camera.aspect = 1200.0f / 700.0f;
  view.rect = render::ViewportRect{0, 164, 1200, 700};
  view.pixels_per_point = kPixelsPerPoint;
  view.scene_drawn = true;
  return view;
}

TEST(ToolOverlays, AreProjectedInPoints) {
  UiState ui = UiState::create(new_document());
  const Uuid box = writable_document(ui).model.objects.at(0).id;
  HandleView view = starter_view();
  // Nothing before a rectangle exists.
  HandleView before = view;
  before.rect = {};
  writable_document(ui).selection.object_ids = {box};
  EXPECT_FALSE(place_tool_overlays(ui, before).gizmo_axes.has_value());

  // The box selected: the move tool's gizmo shows on its pivot, inside the viewport.
  ToolOverlays overlays = place_tool_overlays(ui, view);
  ASSERT_TRUE(overlays.gizmo_axes.has_value());
  ASSERT_TRUE(overlays.gizmo_frame.has_value());
  const std::array<float, 8>& g = *overlays.gizmo_axes;
  const render::ScreenPoint pivot = render::project_to_screen(overlays.gizmo_frame->pivot, view.camera, view.rect);
  EXPECT_NEAR(g[0], pivot.x / kPixelsPerPoint, 1e-3f);
  EXPECT_NEAR(g[1], pivot.y / kPixelsPerPoint, 1e-3f);
  EXPECT_GT(g[1], static_cast<float>(view.rect.y) / kPixelsPerPoint);
  // Without a drawn triangle there is no gizmo to grab.
  HandleView empty = view;
  empty.scene_drawn = false;
  EXPECT_FALSE(place_tool_overlays(ui, empty).gizmo_axes.has_value());

  // Lathe points are placed whether or not a triangle was drawn.
  writable_document(ui).active_tool = CommandId::lathe;
  ui.tools.lathe.points = {Vector2{0.5f, 1.0f}};
  for (const HandleView& shown : {view, empty}) {
    overlays = place_tool_overlays(ui, shown);
    ASSERT_EQ(overlays.tool.points.size(), 1u);
    const render::ScreenPoint expected = render::project_to_screen(Vector3{0.5f, 1.0f, 0}, view.camera, view.rect);
    EXPECT_NEAR(overlays.tool.points[0][0], expected.x / kPixelsPerPoint, 0.01f);
    EXPECT_NEAR(overlays.tool.points[0][1], expected.y / kPixelsPerPoint, 0.01f);
  }
  // Only the active tool's handles: the knife's points wait for their tool.
  ui.tools.knife_points = KnifePoints{box, writable_document(ui).model.objects[0].mesh.faces[0].id, {{0, 2, 0}}};
  EXPECT_EQ(place_tool_overlays(ui, view).tool.points.size(), 1u);
  writable_document(ui).active_tool = CommandId::cut;
  EXPECT_EQ(place_tool_overlays(ui, view).tool.points.size(), 1u);
  EXPECT_TRUE(place_tool_overlays(ui, empty).tool.points.empty());
}

// Only the tool that draws on the plane and is active keeps the point under
// the pointer; the lathe's status reads it.
TEST(PlaneHoverPoint, GoesToTheActiveDrawingTool) {
  UiState ui = UiState::create(new_document());
  const Vector2 point{0.75f, 0.25f};
  set_plane_hover_point(ui.tools, CommandId::lathe, point);
  ASSERT_TRUE(ui.tools.lathe.hover_point.has_value());
  EXPECT_EQ(ui.tools.lathe.hover_point->x, point.x);
  EXPECT_EQ(ui.tools.lathe.hover_point->y, point.y);
  set_plane_hover_point(ui.tools, CommandId::bevel, point);
  EXPECT_FALSE(ui.tools.lathe.hover_point.has_value());
}

struct LatheInputCase {
  const char* name;
  CommandId tool;
  SelectionMode mode;
  bool expected;
};

class LathePreviewRequest : public ::testing::TestWithParam<LatheInputCase> {};

// The renderer gets the preview through the tools' generic drawing step; one
// it holds goes when the tool leaves or the mode changes.
TEST_P(LathePreviewRequest, OnlyTheLatheToolInObjectModeHasAPreview) {
  const LatheInputCase& c = GetParam();
  UiState state = UiState::create(new_document());
  render::ViewportRenderer renderer;
  writable_document(state).active_tool = CommandId::lathe;
  writable_document(state).selection.mode = SelectionMode::object;
  state.tools.lathe.points = {Vector2{0.5f, 0.0f}, Vector2{0.75f, 1.0f}};
  state.tools.lathe.segments = 24;
  state.tools.lathe.bottom_cap = false;
  state.tools.lathe.top_cap = true;
  state.tools.lathe.profile_subdivisions = 3;
  update_tool_viewport_drawings(state, renderer);
  ASSERT_TRUE(renderer.lathe_preview.request.has_value());
  ASSERT_FALSE(renderer.lathe_preview.triangles.empty());
  writable_document(state).active_tool = c.tool;
  writable_document(state).selection.mode = c.mode;
  update_tool_viewport_drawings(state, renderer);
  const std::optional<render::LathePreviewRequest>& input = renderer.lathe_preview.request;
  ASSERT_EQ(input.has_value(), c.expected);
  EXPECT_EQ(renderer.lathe_preview.triangles.empty(), !c.expected);
  EXPECT_EQ(renderer.lathe_preview.lines.empty(), !c.expected);
  if (!c.expected) return;
  EXPECT_EQ(*input, (render::LathePreviewRequest{.points = state.tools.lathe.points,
                                                 .segments = 24,
                                                 .bottom_cap = false,
                                                 .top_cap = true,
                                                 .profile_subdivisions = 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LathePreviewRequest,
    ::testing::Values(LatheInputCase{"lathe_objects", CommandId::lathe, SelectionMode::object, true},
                      LatheInputCase{"lathe_faces", CommandId::lathe, SelectionMode::face, false},
                      LatheInputCase{"move_objects", CommandId::move, SelectionMode::object, false},
                      LatheInputCase{"bevel_objects", CommandId::bevel, SelectionMode::object, false}),
    [](const ::testing::TestParamInfo<LatheInputCase>& param_info) { return param_info.param.name; });

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
