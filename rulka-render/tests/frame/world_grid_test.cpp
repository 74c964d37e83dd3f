/*
 * Checks the vertices of the world grid: the ground plane, UV seams, axes and stroke-drawn axis
 * labels. The tests rely on one buffer order, with the plane first, then the depth-tested seam
 * lines, then axes and labels, and the range ends in the geometry mark where each part stops. Most
 * expectations are exact vertex counts, so a changed label stroke or an added line shifts them.
 * The remaining tests cover the helpers that choose the rectangle, the spacing and the buffer
 * size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/render/frame/world_grid.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

// The order of the labels matters: a label's place in the list decides which axis end it is drawn
// at, and the stroke counts below follow it.
GridInput labelled_input(float spacing) {
  GridInput input;
  input.labels = {"+X", "-X", "+Z", "-Z", "+Y", "-Y"};
  input.spacing = spacing;
  input.viewport_height = 600;
  return input;
}

TEST(WorldGrid, EmptySceneCoversSixUnitsEachWay) {
  // The margin grows with the spacing: 2 at 0.25, 4 at 0.5, 8 at 1. An empty extent behaves as 4
  // units each way, so 4 + 2 = 6; in the last case 4.3 + 4 = 8.3 snaps out to 8.5.
  EXPECT_EQ(grid_rectangle(GridExtent{}, 0.25f), (GridRectangle{-6, 6, -6, 6}));
  // One subdivision: margin 8, spacing 1.
  EXPECT_EQ(grid_rectangle(GridExtent{}, 1.0f), (GridRectangle{-12, 12, -12, 12}));
  // Snapped outwards to the spacing.
  EXPECT_EQ(grid_rectangle(GridExtent{-4, 4.3f, -4, 4}, 0.5f), (GridRectangle{-8, 8.5f, -8, 8}));
  // A spacing that is not finite falls back to 0.25, while zero is raised to a small positive
  // step.
  EXPECT_EQ(grid_spacing(std::numeric_limits<float>::infinity()), 0.25f);
  EXPECT_EQ(grid_spacing(std::nanf("")), 0.25f);
  EXPECT_EQ(grid_spacing(0.0f), 1e-4f);
}

TEST(WorldGrid, PlaneCarriesWorldCoordinatesAndClipPositions) {
  const ViewportCamera camera;
  const auto plane = grid_plane_vertices({-6, 6, -6, 6}, camera, 0.25f);
  // For the plane, data holds world x, world z and the spacing.
  EXPECT_EQ(plane[1].data, (std::array<float, 4>{6, -6, 0.25f, 0}));
  EXPECT_EQ(plane[5].data, (std::array<float, 4>{-6, 6, 0.25f, 0}));
  const ClipPoint expected = camera_view_to_clip(camera_world_to_view({6, 0, 6}, camera), camera);
  EXPECT_EQ(plane[2].position, expected);
  EXPECT_GT(plane[2].position.w, 1.0f);  // perspective: the GPU divides
}

TEST(WorldGrid, GeometryRanges) {
  ScopedSeededIds ids(3);
  const ProjectModel model = testing::empty_model();
  const ViewportCamera camera;
  struct Case {
    const char* what;
    bool show_grid;
    bool seams;
    std::uint32_t plane;
    bool has_lines;
  };
  const Case cases[] = {
      {"grid shown", true, false, 6, true},
      {"grid hidden, no seams", false, false, 0, false},
  };
  for (const Case& c : cases) {
    GridInput input = labelled_input(0.25f);
    input.show_uv_seams = c.seams;
    const GridGeometry geometry = build_grid_geometry(model, camera, GridExtent{}, input, c.show_grid);
    EXPECT_EQ(geometry.plane_vertex_count, c.plane) << c.what;
    // Without seams the depth-tested range is empty and ends where the plane does.
    EXPECT_EQ(geometry.tested_line_end, c.plane) << c.what;
    EXPECT_EQ(geometry.vertex_count > c.plane, c.has_lines) << c.what;
    EXPECT_EQ(geometry.vertex_count, geometry.vertices.size()) << c.what;
  }
  // Axes: three lines; labels: +X (2 + 2 strokes), -X (1 + 2), +Z (2 + 3),
  // -Z (1 + 3), +Y (2 + 3), -Y (1 + 3), all in front of the default camera.
  const GridGeometry full = build_grid_geometry(model, camera, GridExtent{}, labelled_input(0.25f), true);
  // Each stroke is a line of two vertices: 6 + 2 x 28 = 62.
  EXPECT_EQ(full.vertex_count, 6u + 2 * (3 + 4 + 3 + 5 + 4 + 5 + 4));
}

TEST(WorldGrid, SeamsAreDepthTestedAndAlone) {
  ScopedSeededIds ids(5);
  ProjectModel model = testing::empty_model();
  model.objects.push_back(testing::object_with_mesh("Box", testing::box_mesh(2)));
  SceneObject& box = model.objects[0];
  const Edge& edge = box.mesh.edges[0];
  box.uv_workspace.maps[0].seam_edges.insert(make_uv_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
  GridInput input = labelled_input(0.25f);
  input.show_uv_seams = true;
  const GridGeometry geometry = build_grid_geometry(model, ViewportCamera{}, GridExtent{}, input, false);
  EXPECT_EQ(geometry.plane_vertex_count, 0u);
  EXPECT_GE(geometry.tested_line_end, 2u);
  // With the grid hidden no axes or labels follow, so the seams end the buffer.
  EXPECT_EQ(geometry.vertex_count, geometry.tested_line_end);
  EXPECT_EQ(geometry.vertices[0].data, (std::array<float, 4>{1.0f, 0.22f, 0.46f, 1.0f}));
}

TEST(WorldGrid, LabelsBehindTheEyeAreSkippedAndUnknownCharactersKeepTheirCell) {
  ViewportCamera camera;
  camera.target = {0, 0.05f, 0};
  camera.yaw = 0;
  camera.pitch = 0;
  camera.distance = 3;  // the eye at z = 3: the +Z label (z = 6 - 0.5) lies behind it
  GridInput input = labelled_input(0.25f);
  const GridGeometry all = build_grid_geometry(testing::empty_model(), camera, GridExtent{}, input, true);
  // Only the five strokes of the +Z label drop out, leaving 52 vertices; the three axis lines
  // still count.
  EXPECT_EQ(all.vertex_count, 6u + 2 * (3 + 4 + 3 + 5 + 4 + 5 + 4) - 2 * 5);

  // "−X" with a typographic minus: only the X draws, in the second cell.
  input.labels[0] = "\u2212X";
  ViewportCamera front;
  const GridGeometry typographic = build_grid_geometry(testing::empty_model(), front, GridExtent{}, input, true);
  input.labels[0] = "+X";
  const GridGeometry plain = build_grid_geometry(testing::empty_model(), front, GridExtent{}, input, true);
  ASSERT_EQ(typographic.vertex_count + 4, plain.vertex_count);
  // The X strokes sit where "+X" puts them: centred on two cells.
  const GridVertex& typographic_x = typographic.vertices[12];
  // The X starts after 6 plane and 6 axis vertices, at 12; the two strokes of the plus push it to
  // 16.
  const GridVertex& plain_x = plain.vertices[16];
  EXPECT_FLOAT_EQ(typographic_x.position.x, plain_x.position.x);
}

TEST(WorldGrid, BufferGrowsByPowersOfTwo) {
  // The present size doubles until the vertices fit, at 32 bytes each. A buffer that is already
  // large enough keeps its size, and an exact fit such as 64 x 32 = 2048 does not double again.
  EXPECT_EQ(grid_buffer_size(33, 32), 2048u);  // 1056 bytes
  EXPECT_EQ(grid_buffer_size(33, 4096), 4096u);
  EXPECT_EQ(grid_buffer_size(1, 32), 32u);
  EXPECT_EQ(grid_buffer_size(64, 1024), 2048u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
