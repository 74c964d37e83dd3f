// The UV canvas drawn for real: ImGui's OpenGL3 back end into an offscreen
// target of a surfaceless EGL context, pixels read back.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>
#include <vector>

#include "rulka/platform/headless_gl.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/uv/uv_canvas.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

class UvCanvasPixels : public platform::HeadlessGlTest {};

// ImGui's OpenGL3 back end for the current context, shut down on every path.
struct OpenGl3BackEnd {
  OpenGl3BackEnd() : ready(ImGui_ImplOpenGL3_Init("#version 450")) {}
  ~OpenGl3BackEnd() {
    if (ready) ImGui_ImplOpenGL3_Shutdown();
  }
  OpenGl3BackEnd(const OpenGl3BackEnd&) = delete;
  OpenGl3BackEnd& operator=(const OpenGl3BackEnd&) = delete;
  bool ready;
};

struct Rgba {
  int r, g, b, a;
};

TEST_F(UvCanvasPixels, SelectedUnitQuadFillsTheSquareAndOutlinesItsBorder) {
  constexpr int kSize = 256;
  Mesh mesh;
  for (std::uint16_t i = 0; i < 4; ++i) {
    Vertex vertex;
    vertex.id = testing::object_id(static_cast<std::uint16_t>(100 + i));
    mesh.vertices.push_back(vertex);
  }
  Face face;
  face.id = testing::object_id(200);
  for (const Vertex& vertex : mesh.vertices) face.vertex_ids.push_back(vertex.id);
  face.uvs = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  mesh.faces.push_back(face);
  UvMap map;
  map.face_coordinates[face.id] = face.uvs;
  const IdSet selected{face.id};

  HeadlessGui gui(ImVec2(kSize, kSize));
  const OpenGl3BackEnd back_end;  // after the GUI: shut down before its context goes
  ASSERT_TRUE(back_end.ready);
  EXPECT_TRUE(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
  // Before the frame: the draw commands carry the font texture made here.
  ImGui_ImplOpenGL3_NewFrame();
  UvCanvasLayout layout;
  UvCanvasCache cache;
  gui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kSize, kSize));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
    ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    layout = uv_canvas_layout(ImGui::GetCursorScreenPos(), ImGui::GetContentRegionAvail().x);
    paint_uv_canvas(cache, 1, Uuid{}, mesh, map, selected);
    ImGui::End();
    ImGui::PopStyleColor();
  });
  platform::OffscreenTarget target(kSize, kSize);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(gui.draw_data()));
  const std::vector<std::uint8_t> rgba = target.read_rgba8();

  // Screen points are pixels here; GL rows run from the bottom.
  const auto pixel = [&](float x, float y) {
    const int column = static_cast<int>(x);
    const int row = kSize - 1 - static_cast<int>(y);
    const std::size_t at = (static_cast<std::size_t>(row) * kSize + static_cast<std::size_t>(column)) * 4;
    return Rgba{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  };
  ASSERT_GT(layout.square_size.x, 100.0f);
  // Inside a grid cell: the selected fill tints the square yellow.
  const ImVec2 inside = uv_to_screen(layout, Vector2{0.5f + 1.0f / 16.0f, 0.5f + 1.0f / 16.0f});
  const Rgba fill = pixel(inside.x, inside.y);
  EXPECT_GT(fill.r, 30);
  EXPECT_GT(fill.r, fill.b + 20);
  EXPECT_GT(fill.g, fill.b + 15);
  // On the left border, half-way up: the accent outline, nearly opaque.
  const ImVec2 left = uv_to_screen(layout, Vector2{0.0f, 0.5f + 1.0f / 16.0f});
  Rgba brightest{0, 0, 0, 0};
  for (int dx = -1; dx <= 1; ++dx) {
    const Rgba p = pixel(left.x + static_cast<float>(dx), left.y);
    if (p.r > brightest.r) brightest = p;
  }
  EXPECT_GT(brightest.r, 180);
  EXPECT_GT(brightest.g, 140);
  EXPECT_LT(brightest.b, 120);
  // Outside the canvas, below it: the window's black stays.
  const Rgba outside = pixel(layout.canvas_min.x + 5.0f, layout.canvas_min.y + layout.side + 4.0f);
  EXPECT_LT(outside.r, 10);
  EXPECT_LT(outside.g, 10);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
