#include "rulka/ui/uv/uv_canvas.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/ui/uv/draw_list_strokes.hpp"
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

TEST(UvCanvas, EveryFaceHoldingASelectedIdIsSelected) {
  // Three quads; the first and the last share an id.
  Strip strip = quad_strip(3);
  strip.mesh.faces[2].id = strip.mesh.faces[0].id;
  const UvCanvasLayout layout = uv_canvas_layout(ImVec2(0.0f, 0.0f), 100.0f);
  const IdSet shared{face_id(0), face_id(77)};  // the second id names no face
  // The faces only: the last quad takes the first's map entry, a split.
  std::vector<Kind> faces = kinds(build_uv_canvas_picture(layout, strip.mesh, strip.map, shared));
  ASSERT_GE(faces.size(), 7u);
  faces.resize(7);
  EXPECT_EQ(faces,
            (std::vector<Kind>{Kind::selected_fill, Kind::selected_fill, Kind::selected_outline, Kind::face_outline,
                               Kind::selected_fill, Kind::selected_fill, Kind::selected_outline}));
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
  UvCanvasCache cache;
  ImVec2 size{};
  harness.frame([&] {
    paint_uv_canvas(cache, 1, object_id(1), strip.mesh, strip.map, selected);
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

// A draw list on the frame's shared data with the program's settings.
void start_list(ImDrawList &list) {
  list._ResetForNewFrame();
  list.Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
               ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
  list.PushClipRectFullScreen();
  list.PushTextureID(ImGui::GetIO().Fonts->TexID);
}

// Byte for byte: vertices, indices and the commands' ranges.
void expect_same_output(const ImDrawList &expected, const ImDrawList &actual) {
  ASSERT_EQ(actual.VtxBuffer.Size, expected.VtxBuffer.Size);
  ASSERT_EQ(actual.IdxBuffer.Size, expected.IdxBuffer.Size);
  ASSERT_EQ(actual.CmdBuffer.Size, expected.CmdBuffer.Size);
  for (int i = 0; i < expected.VtxBuffer.Size; ++i) {
    ASSERT_EQ(std::memcmp(&actual.VtxBuffer[i], &expected.VtxBuffer[i], sizeof(ImDrawVert)), 0)
        << "vertex " << i << ": " << actual.VtxBuffer[i].pos.x << "," << actual.VtxBuffer[i].pos.y << " vs "
        << expected.VtxBuffer[i].pos.x << "," << expected.VtxBuffer[i].pos.y;
  }
  for (int i = 0; i < expected.IdxBuffer.Size; ++i) ASSERT_EQ(actual.IdxBuffer[i], expected.IdxBuffer[i]) << i;
  for (int i = 0; i < expected.CmdBuffer.Size; ++i) {
    EXPECT_EQ(actual.CmdBuffer[i].ElemCount, expected.CmdBuffer[i].ElemCount) << i;
    EXPECT_EQ(actual.CmdBuffer[i].VtxOffset, expected.CmdBuffer[i].VtxOffset) << i;
    EXPECT_EQ(actual.CmdBuffer[i].IdxOffset, expected.CmdBuffer[i].IdxOffset) << i;
  }
  EXPECT_EQ(actual._VtxCurrentIdx, expected._VtxCurrentIdx);
}

TEST(UvCanvas, DirectStrokesWriteWhatImGuiWrites) {
  const std::vector<std::vector<ImVec2>> shapes = {
      {{7, 269}, {269, 269}, {269, 7}, {7, 7}},                      // the unit quad
      {{10.3f, 20.7f}, {55.1f, 21.9f}, {30.25f, 80.5f}},             // a triangle
      {{5, 5}, {5, 5}, {40, 5}, {40, 30}},                           // a repeated point
      {{0, 0}, {100, 1}, {0, 2}},                                    // a sharp spike
      {{0, 0}, {50, 0}, {100, 0}},                                   // collinear
      {{1, 1}, {1.00001f, 1}, {1.00001f, 1.00001f}, {1, 1.00001f}},  // nearly a point
      {{1e4f, -3e3f}, {1.2e4f, -2.9e3f}, {1.1e4f, 4e2f}, {9e3f, 1e2f}, {9.5e3f, -1e3f}},
  };
  struct Stroke {
    const char *name;
    bool closed;
    float thickness;
  };
  const std::vector<Stroke> strokes = {
      {"outline", true, 0.8f}, {"selected outline", true, 1.5f}, {"one wide", true, 1.0f},
      {"open", false, 1.0f},   {"open thick", false, 1.5f},      {"two wide", true, 2.0f},
  };
  testing::SidebarHarness harness;
  harness.frame([&] {
    ImDrawList reference(ImGui::GetDrawListSharedData());
    ImDrawList direct(ImGui::GetDrawListSharedData());
    std::vector<ImVec2> scratch;
    for (const std::vector<ImVec2> &points : shapes) {
      const int count = static_cast<int>(points.size());
      for (const Stroke &stroke : strokes) {
        SCOPED_TRACE(::testing::Message() << stroke.name << ", " << count << " points at " << points[0].x);
        start_list(reference);
        start_list(direct);
        ASSERT_TRUE(direct_strokes_supported(direct));
        reference.AddPolyline(points.data(), count, kUvFaceOutline, stroke.closed ? ImDrawFlags_Closed : 0,
                              stroke.thickness);
        write_polyline(direct, points.data(), count, kUvFaceOutline, stroke.closed, stroke.thickness, scratch);
        expect_same_output(reference, direct);
      }
      SCOPED_TRACE(::testing::Message() << "fill and line, " << count << " points at " << points[0].x);
      start_list(reference);
      start_list(direct);
      reference.AddConvexPolyFilled(points.data(), count, kUvSelectedFill);
      reference.AddLine(points[0], points[1], kUvBoundaryEdge, 1.0f);
      write_convex_fill(direct, points.data(), count, kUvSelectedFill, scratch);
      write_line(direct, points[0], points[1], kUvBoundaryEdge, 1.0f, scratch);
      expect_same_output(reference, direct);
    }

    // Past 65,536 vertices the list starts a new command at the same shape.
    start_list(reference);
    start_list(direct);
    for (int i = 0; i < 9000; ++i) {
      const ImVec2 quad[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      const int pick = i % 3;
      if (pick == 0) reference.AddPolyline(quad, 4, kUvFaceOutline, ImDrawFlags_Closed, 0.8f);
      if (pick == 1) reference.AddConvexPolyFilled(quad, 3, kUvSelectedFill);
      if (pick == 2) reference.AddPolyline(quad, 4, kUvSelectedOutline, ImDrawFlags_Closed, 1.5f);
      if (pick == 0) write_polyline(direct, quad, 4, kUvFaceOutline, true, 0.8f, scratch);
      if (pick == 1) write_convex_fill(direct, quad, 3, kUvSelectedFill, scratch);
      if (pick == 2) write_polyline(direct, quad, 4, kUvSelectedOutline, true, 1.5f, scratch);
    }
    EXPECT_GT(reference.CmdBuffer.Size, 1);
    expect_same_output(reference, direct);
  });
}

// The canvas's own vertices in the window's list, from `first` on.
std::vector<ImDrawVert> vertices_from(const ImDrawList &list, int first) {
  return {list.VtxBuffer.Data + first, list.VtxBuffer.Data + list.VtxBuffer.Size};
}

TEST(UvCanvas, StillFramesReuseThePictureAndChangesRebuildIt) {
  Strip strip = quad_strip(3);
  // The same faces in the opposite order: the selection must follow its face.
  Strip reordered = strip;
  std::reverse(reordered.mesh.faces.begin(), reordered.mesh.faces.end());
  // The map edited: the selection flags stay valid.
  Strip moved = reordered;
  for (Vector2 &uv : moved.map.face_coordinates[face_id(2)]) uv.x -= 0.1f;
  testing::SidebarHarness harness;
  UvCanvasCache cache;
  struct Frame {
    const char *name;
    std::uint64_t revision;
    std::uint16_t object;
    IdSet selected;
    float indent;  // moves the canvas down and narrows it
    bool rebuilds;
    const Strip *scene = nullptr;  // the plain strip when null
  };
  const IdSet one{face_id(1)};
  const std::vector<Frame> frames = {
      {"first", 4, 1, {}, 0.0f, true},
      {"still", 4, 1, {}, 0.0f, false},
      {"face selected", 4, 1, one, 0.0f, true},
      {"still selected", 4, 1, one, 0.0f, false},
      {"other face", 4, 1, {face_id(2)}, 0.0f, true},
      {"new revision", 5, 1, {face_id(2)}, 0.0f, true},
      {"other object", 5, 2, {face_id(2)}, 0.0f, true},
      {"narrower", 5, 2, {face_id(2)}, 20.0f, true},
      {"still narrower", 5, 2, {face_id(2)}, 20.0f, false},
      {"faces reordered", 6, 2, {face_id(2)}, 20.0f, true, &reordered},
      {"map edited", 7, 2, {face_id(2)}, 20.0f, true, &moved},
      {"still edited", 7, 2, {face_id(2)}, 20.0f, false, &moved},
  };
  std::vector<ImDrawVert> previous;
  for (const Frame &frame : frames) {
    SCOPED_TRACE(frame.name);
    const std::uint64_t before = cache.generation;
    std::vector<ImDrawVert> drawn;
    std::vector<ImDrawVert> fresh;
    harness.frame([&] {
      // Indent(0) would indent by the style's spacing.
      if (frame.indent > 0.0f) ImGui::Indent(frame.indent);
      ImDrawList &list = *ImGui::GetWindowDrawList();
      EXPECT_TRUE(direct_strokes_supported(list)) << "the canvas writes its shapes itself";
      const int first = list.VtxBuffer.Size;
      const Strip &scene = frame.scene ? *frame.scene : strip;
      paint_uv_canvas(cache, frame.revision, object_id(frame.object), scene.mesh, scene.map, frame.selected);
      drawn = vertices_from(list, first);
      // A cache of its own draws the same vertices.
      UvCanvasCache own;
      ImGui::SetCursorScreenPos(ImVec2(harness.origin.x + frame.indent, harness.origin.y));
      const int second = list.VtxBuffer.Size;
      paint_uv_canvas(own, frame.revision, object_id(frame.object), scene.mesh, scene.map, frame.selected);
      fresh = vertices_from(list, second);
      if (frame.indent > 0.0f) ImGui::Unindent(frame.indent);
    });
    EXPECT_EQ(cache.generation, before + (frame.rebuilds ? 1 : 0));
    ASSERT_EQ(drawn.size(), fresh.size());
    EXPECT_EQ(std::memcmp(drawn.data(), fresh.data(), drawn.size() * sizeof(ImDrawVert)), 0);
    if (!frame.rebuilds) {
      ASSERT_EQ(drawn.size(), previous.size());
      EXPECT_EQ(std::memcmp(drawn.data(), previous.data(), drawn.size() * sizeof(ImDrawVert)), 0);
    }
    previous = drawn;
  }

  // The same picture drawn lower down (the panel scrolled) is kept.
  const std::uint64_t kept = cache.generation;
  harness.frame([&] {
    ImGui::Dummy(ImVec2(1.0f, 30.0f));
    ImGui::Indent(20.0f);
    paint_uv_canvas(cache, 7, object_id(2), moved.mesh, moved.map, {face_id(2)});
    ImGui::Unindent(20.0f);
  });
  EXPECT_EQ(cache.generation, kept);
}

// FNV-1a over the bits of what the canvas produced.
struct CanvasDigest {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void *data, std::size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void u32(std::uint32_t v) { bytes(&v, sizeof v); }
};

// Two rows of three quads with a triangle on the side:
//   v4 - v5 - v6 - v7
//   | 3  | 4  | 5  |  \ 6 (v7, v3, v20; v20 is no vertex of the mesh)
//   v0 - v1 - v2 - v3
//   ... one row more below, faces 0..2 on v8..v11 and v0..v3.
// Shared coordinates across most edges, a split on face 3, a seam between
// faces 0 and 3, a short map entry on face 1 (its own uvs are used), face 4
// without an entry (own uvs) and face 5 without an entry or uvs (the
// default layout), a seam on an absent vertex, and a repeated face id.
struct PinnedScene {
  Mesh mesh;
  UvMap map;
  IdSet selected;
};
PinnedScene pinned_scene() {
  PinnedScene scene;
  for (std::uint16_t i = 0; i < 12; ++i) {
    Vertex vertex;
    vertex.id = vertex_id(i);
    scene.mesh.vertices.push_back(vertex);
  }
  // Vertex grid row r (0 bottom .. 2 top), column c: v(8 + c), v(c), v(4 + c).
  const auto at = [](int r, int c) {
    return vertex_id(static_cast<std::uint16_t>(r == 0 ? 8 + c : r == 1 ? c : 4 + c));
  };
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      Face face;
      face.id = face_id(static_cast<std::uint16_t>(r * 3 + c));
      face.vertex_ids = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
      const float u0 = 0.1f + 0.27f * static_cast<float>(c), u1 = u0 + 0.27f;
      const float v0 = 0.05f + 0.43f * static_cast<float>(r), v1 = v0 + 0.43f;
      face.uvs = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
      scene.mesh.faces.push_back(face);
    }
  }
  Face triangle;
  triangle.id = face_id(6);
  triangle.vertex_ids = {vertex_id(7), vertex_id(3), vertex_id(20)};
  triangle.uvs = {{0.91f, 0.9f}, {0.91f, 0.48f}, {1.2f, 0.7f}};
  scene.mesh.faces.push_back(triangle);
  Face repeated = scene.mesh.faces[0];  // a second face with face 0's id, shifted
  repeated.vertex_ids = {vertex_id(8), vertex_id(0), vertex_id(20)};
  repeated.uvs = {{0.0f, 0.0f}, {0.0f, 0.5f}, {-0.1f, 0.2f}};
  scene.mesh.faces.push_back(repeated);

  for (std::size_t f = 0; f < scene.mesh.faces.size(); ++f) {
    if (f == 4 || f == 5 || f == 7) continue;  // face 7 finds face 0's entry, too long for it
    scene.map.face_coordinates[scene.mesh.faces[f].id] = scene.mesh.faces[f].uvs;
  }
  for (Vector2 &uv : scene.map.face_coordinates[face_id(3)]) uv.y -= 0.03f;
  scene.map.face_coordinates[face_id(1)].pop_back();
  scene.mesh.faces[5].uvs.clear();
  scene.map.seam_edges.insert(make_uv_edge_key(vertex_id(0), vertex_id(4)));
  scene.map.seam_edges.insert(make_uv_edge_key(vertex_id(5), vertex_id(31)));
  scene.selected = {face_id(0), face_id(4), face_id(6), face_id(90)};
  return scene;
}

TEST(UvCanvas, RebuiltPictureIsPinned) {
  const PinnedScene scene = pinned_scene();
  const UvCanvasPicture picture =
      build_uv_canvas_picture(uv_canvas_layout(ImVec2(3.5f, 11.25f), 200.3f), scene.mesh, scene.map, scene.selected);
  CanvasDigest picture_digest;
  for (const UvCanvasShape &shape : picture.shapes) {
    picture_digest.u32(static_cast<std::uint32_t>(shape.kind));
    picture_digest.u32(shape.first);
    picture_digest.u32(shape.count);
  }
  picture_digest.bytes(picture.points.data(), picture.points.size() * sizeof(ImVec2));
  // Eight faces (four selected), then three boundary edges: the split on
  // v0-v1 from both sides and the seam v0-v4.
  EXPECT_EQ(picture.shapes.size(), 17u);
  EXPECT_EQ(picture_digest.h, 2007961729573213797u);

  // The painted vertices, through a cache rebuilt for a new revision. Stroke
  // and fringe places go through the processor's approximate reciprocal
  // square root, as ImGui's own do, and its last bits differ from one maker
  // of processors to another: colours, texture points and indices are pinned
  // exactly, places in sum to within a quarter of a point, and a fresh
  // cache must paint the same vertices.
  struct Painted {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
  };
  testing::SidebarHarness harness;
  const auto paint_into = [&](UvCanvasCache &cache, std::uint64_t revision) {
    Painted painted;
    harness.frame([&] {
      ImDrawList &list = *ImGui::GetWindowDrawList();
      const int first = list.VtxBuffer.Size;
      const int first_index = list.IdxBuffer.Size;
      paint_uv_canvas(cache, revision, object_id(1), scene.mesh, scene.map, scene.selected);
      painted.vertices.assign(list.VtxBuffer.Data + first, list.VtxBuffer.Data + list.VtxBuffer.Size);
      painted.indices.assign(list.IdxBuffer.Data + first_index, list.IdxBuffer.Data + list.IdxBuffer.Size);
    });
    return painted;
  };
  UvCanvasCache cache;
  (void)paint_into(cache, 1);
  const Painted rebuilt = paint_into(cache, 2);
  UvCanvasCache new_cache;
  const Painted fresh = paint_into(new_cache, 2);
  ASSERT_EQ(rebuilt.vertices.size(), fresh.vertices.size());
  EXPECT_EQ(std::memcmp(rebuilt.vertices.data(), fresh.vertices.data(), rebuilt.vertices.size() * sizeof(ImDrawVert)),
            0);
  EXPECT_EQ(rebuilt.indices, fresh.indices);

  CanvasDigest painted;
  double x_sum = 0.0;
  double y_sum = 0.0;
  for (const ImDrawVert &v : rebuilt.vertices) {
    painted.bytes(&v.uv, sizeof v.uv);
    painted.u32(v.col);
    x_sum += v.pos.x;
    y_sum += v.pos.y;
  }
  painted.bytes(rebuilt.indices.data(), rebuilt.indices.size() * sizeof(ImDrawIdx));
  EXPECT_EQ(rebuilt.vertices.size(), 248u);
  EXPECT_EQ(painted.h, 13600244923944871034u);
  EXPECT_NEAR(x_sum, 34174.80, 0.25);
  EXPECT_NEAR(y_sum, 38457.00, 0.25);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
