#include "rulka/ui/uv/uv_canvas.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "rulka/core/mesh/uv_maps.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using Kind = UvCanvasShape::Kind;
using testing::object_id;

Uuid vertex_id(std::uint16_t n) { return object_id(static_cast<std::uint16_t>(100 + n)); }
Uuid face_id(std::uint16_t n) { return object_id(static_cast<std::uint16_t>(200 + n)); }

// A strip of quads along u, each one unit of the strip's UV width, sharing
// their side edges with equal coordinates: one island, no splits.
//   v3 - v4 - v5
//   |  A  |  B  |
//   v0 - v1 - v2
struct Strip {
  Mesh mesh;
  UvMap map;
};
Strip quad_strip(std::size_t quads) {
  Strip strip;
  const std::size_t columns = quads + 1;
  for (std::size_t i = 0; i < 2 * columns; ++i) {
    Vertex vertex;
    vertex.id = vertex_id(static_cast<std::uint16_t>(i));
    strip.mesh.vertices.push_back(vertex);
  }
  const float step = 1.0f / static_cast<float>(quads);
  for (std::size_t q = 0; q < quads; ++q) {
    Face face;
    face.id = face_id(static_cast<std::uint16_t>(q));
    const auto bottom = [&](std::size_t i) { return vertex_id(static_cast<std::uint16_t>(i)); };
    const auto top = [&](std::size_t i) { return vertex_id(static_cast<std::uint16_t>(columns + i)); };
    face.vertex_ids = {bottom(q), bottom(q + 1), top(q + 1), top(q)};
    const float u0 = step * static_cast<float>(q);
    const float u1 = step * static_cast<float>(q + 1);
    face.uvs = {{u0, 0.0f}, {u1, 0.0f}, {u1, 1.0f}, {u0, 1.0f}};
    strip.map.face_coordinates[face.id] = face.uvs;
    strip.mesh.faces.push_back(face);
  }
  return strip;
}

std::vector<ImVec2> shape_points(const UvCanvasPicture &picture, const UvCanvasShape &shape) {
  return {picture.points.begin() + shape.first, picture.points.begin() + shape.first + shape.count};
}

std::vector<Kind> kinds(const UvCanvasPicture &picture) {
  std::vector<Kind> out;
  for (const UvCanvasShape &shape : picture.shapes) out.push_back(shape.kind);
  return out;
}

void expect_points(const std::vector<ImVec2> &actual, const std::vector<ImVec2> &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << "point " << i;
    EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << "point " << i;
  }
}

TEST(UvCanvas, A276WideRegionHoldsA262SquareSevenPointsIn) {
  const UvCanvasLayout layout = uv_canvas_layout(ImVec2(10.0f, 20.0f), 276.0f);
  EXPECT_FLOAT_EQ(layout.side, 276.0f);
  EXPECT_FLOAT_EQ(layout.square_min.x, 17.0f);
  EXPECT_FLOAT_EQ(layout.square_min.y, 27.0f);
  EXPECT_FLOAT_EQ(layout.square_size.x, 262.0f);
  EXPECT_FLOAT_EQ(layout.square_size.y, 262.0f);
  EXPECT_FLOAT_EQ(uv_canvas_layout(ImVec2(0, 0), 4.0f).square_size.x, 0.0f) << "never negative";
}

TEST(UvCanvas, UnitQuadLiesOnTheSquaresBorderFromTheBottomLeft) {
  const Strip strip = quad_strip(1);
  const UvCanvasLayout layout = uv_canvas_layout(ImVec2(0.0f, 0.0f), 276.0f);
  const UvCanvasPicture picture = build_uv_canvas_picture(layout, strip.mesh, strip.map, IdSet{});
  ASSERT_EQ(kinds(picture), std::vector<Kind>{Kind::face_outline});
  expect_points(shape_points(picture, picture.shapes[0]),
                {{7.0f, 269.0f}, {269.0f, 269.0f}, {269.0f, 7.0f}, {7.0f, 7.0f}});
  // Coordinates outside 0..1 are drawn where they fall.
  EXPECT_FLOAT_EQ(uv_to_screen(layout, {1.2f, 0.5f}).x, 7.0f + 1.2f * 262.0f);
}

TEST(UvCanvas, SelectedFacesAreFannedThenOutlined) {
  struct Case {
    const char *name;
    std::vector<Vector2> uvs;
    std::vector<Kind> expected;
  };
  const std::vector<Case> cases = {
      {"quad", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {Kind::selected_fill, Kind::selected_fill, Kind::selected_outline}},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, {Kind::selected_fill, Kind::selected_outline}},
      {"pentagon",
       {{0, 0}, {1, 0}, {1, 1}, {0.5f, 1.5f}, {0, 1}},
       {Kind::selected_fill, Kind::selected_fill, Kind::selected_fill, Kind::selected_outline}},
  };
  const UvCanvasLayout layout = uv_canvas_layout(ImVec2(0.0f, 0.0f), 100.0f);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    Face face;
    face.id = face_id(0);
    for (std::size_t i = 0; i < c.uvs.size(); ++i) face.vertex_ids.push_back(vertex_id(static_cast<std::uint16_t>(i)));
    face.uvs = c.uvs;
    mesh.faces.push_back(face);
    UvMap map;
    map.face_coordinates[face.id] = c.uvs;
    const UvCanvasPicture picture = build_uv_canvas_picture(layout, mesh, map, IdSet{face.id});
    ASSERT_EQ(kinds(picture), c.expected);
    // Triangle j is (p0, pj, pj+1) of the outline's points.
    const std::vector<ImVec2> outline = shape_points(picture, picture.shapes.back());
    for (std::size_t j = 0; j + 1 < picture.shapes.size(); ++j) {
      expect_points(shape_points(picture, picture.shapes[j]), {outline[0], outline[j + 1], outline[j + 2]});
    }
  }
}

TEST(UvCanvas, BoundaryEdgesShowSeamsOnEveryFaceHoldingThem) {
  Strip strip = quad_strip(2);
  const UvCanvasLayout layout = uv_canvas_layout(ImVec2(0.0f, 0.0f), 100.0f);
  EXPECT_EQ(kinds(build_uv_canvas_picture(layout, strip.mesh, strip.map, IdSet{})),
            (std::vector<Kind>{Kind::face_outline, Kind::face_outline}))
      << "one island without seams has no boundary";

  // The shared edge v1-v4 as a seam: one line in each face, each at the
  // face's own coordinates.
  strip.map.seam_edges.insert(make_uv_edge_key(vertex_id(4), vertex_id(1)));
  const UvCanvasPicture picture = build_uv_canvas_picture(layout, strip.mesh, strip.map, IdSet{});
  ASSERT_EQ(kinds(picture),
            (std::vector<Kind>{Kind::face_outline, Kind::face_outline, Kind::boundary_edge, Kind::boundary_edge}));
  const ImVec2 bottom = uv_to_screen(layout, {0.5f, 0.0f});
  const ImVec2 top = uv_to_screen(layout, {0.5f, 1.0f});
  expect_points(shape_points(picture, picture.shapes[2]), {bottom, top});  // A: corner 1 to 2
  expect_points(shape_points(picture, picture.shapes[3]), {top, bottom});  // B: corner 3 to 0

  // Split coordinates on B draw the edge where B has it, and B's other
  // edges stay unmarked.
  strip.map.seam_edges.clear();
  for (Vector2 &uv : strip.map.face_coordinates[face_id(1)]) uv.x += 0.25f;
  const UvCanvasPicture split = build_uv_canvas_picture(layout, strip.mesh, strip.map, IdSet{});
  ASSERT_EQ(split.shapes.size(), 4u);
  expect_points(shape_points(split, split.shapes[3]),
                {uv_to_screen(layout, {0.75f, 1.0f}), uv_to_screen(layout, {0.75f, 0.0f})});
}

TEST(UvCanvas, FacesWithoutThreePointsAreLeftOut) {
  Mesh mesh;
  Face edge;
  edge.id = face_id(0);
  edge.vertex_ids = {vertex_id(0), vertex_id(1)};
  mesh.faces.push_back(edge);
  const UvCanvasPicture picture =
      build_uv_canvas_picture(uv_canvas_layout(ImVec2(0, 0), 100.0f), mesh, UvMap{}, IdSet{edge.id});
  EXPECT_TRUE(picture.shapes.empty());

  // A seam on its one edge is still drawn, once per corner, at the default
  // two-corner layout (0,0) -> (1,0).
  UvMap map;
  map.seam_edges.insert(make_uv_edge_key(vertex_id(1), vertex_id(0)));
  const UvCanvasLayout layout = uv_canvas_layout(ImVec2(0, 0), 100.0f);
  const UvCanvasPicture seam = build_uv_canvas_picture(layout, mesh, map, IdSet{edge.id});
  ASSERT_EQ(seam.shapes.size(), 2u);
  const ImVec2 a = uv_to_screen(layout, {0.0f, 0.0f});
  const ImVec2 b = uv_to_screen(layout, {1.0f, 0.0f});
  EXPECT_EQ(seam.shapes[0].kind, UvCanvasShape::Kind::boundary_edge);
  expect_points(shape_points(seam, seam.shapes[0]), {a, b});
  expect_points(shape_points(seam, seam.shapes[1]), {b, a});
}

TEST(UvCanvas, PaintsASquareAsWideAsTheRegionAndPassesSixteenBitIndices) {
  // 4000 selected quads: fills and outlines pass 65,536 vertices, which the
  // renderer takes through vertex offsets.
  const Strip strip = quad_strip(4000);
  IdSet selected;
  for (const Face &face : strip.mesh.faces) selected.insert(face.id);
  testing::SidebarHarness harness(290.0f, 600.0f);
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImVec2 size{};
  harness.frame([&] {
    paint_uv_canvas(strip.mesh, strip.map, selected);
    size = ImGui::GetItemRectSize();
  });
  EXPECT_FLOAT_EQ(size.x, harness.content_width);
  EXPECT_FLOAT_EQ(size.y, harness.content_width);
  int vertices = 0;
  for (int i = 0; i < harness.gui.draw_data()->CmdListsCount; ++i) {
    vertices += harness.gui.draw_data()->CmdLists[i]->VtxBuffer.Size;
  }
  EXPECT_GT(vertices, 65536);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
