// The UV canvas over grids of quads (1k, 10k, 100k faces), one island with a
// seam down the middle: the picture alone, a whole ImGui frame drawing an
// unchanged canvas (the kept picture), frames whose face selection changes
// every time (the selection flags redone), and frames after an edit (a new
// document revision every time: the whole picture rebuilt).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>

#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/uv/uv_canvas.hpp"

namespace {

using namespace rulka;

Uuid bench_id(std::uint8_t kind, std::uint32_t n) {
  Uuid id;
  id.bytes[0] = kind;
  id.bytes[12] = static_cast<std::uint8_t>(n >> 24);
  id.bytes[13] = static_cast<std::uint8_t>(n >> 16);
  id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  id.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}

struct Grid {
  Mesh mesh;
  UvMap map;
  IdSet selected;
};

// side x side quads with continuous coordinates; every tenth face selected.
Grid uv_grid(std::uint32_t side) {
  Grid grid;
  const std::uint32_t row = side + 1;
  for (std::uint32_t i = 0; i < row * row; ++i) {
    Vertex vertex;
    vertex.id = bench_id(1, i);
    grid.mesh.vertices.push_back(vertex);
  }
  const float step = 1.0f / static_cast<float>(side);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      Face face;
      face.id = bench_id(2, y * side + x);
      face.vertex_ids = {bench_id(1, y * row + x), bench_id(1, y * row + x + 1), bench_id(1, (y + 1) * row + x + 1),
                         bench_id(1, (y + 1) * row + x)};
      const float u0 = step * static_cast<float>(x), v0 = step * static_cast<float>(y);
      face.uvs = {{u0, v0}, {u0 + step, v0}, {u0 + step, v0 + step}, {u0, v0 + step}};
      grid.map.face_coordinates[face.id] = face.uvs;
      if ((y * side + x) % 10 == 0) grid.selected.insert(face.id);
      grid.mesh.faces.push_back(std::move(face));
    }
  }
  const std::uint32_t middle = side / 2;
  for (std::uint32_t y = 0; y < side; ++y) {
    grid.map.seam_edges.insert(make_uv_edge_key(bench_id(1, y * row + middle), bench_id(1, (y + 1) * row + middle)));
  }
  return grid;
}

std::uint32_t side_for(std::int64_t faces) {
  return static_cast<std::uint32_t>(std::lround(std::sqrt(static_cast<double>(faces))));
}

void BM_UvCanvasPicture(benchmark::State& state) {
  const Grid grid = uv_grid(side_for(state.range(0)));
  const ui::UvCanvasLayout layout = ui::uv_canvas_layout(ImVec2(0, 0), 276.0f);
  std::size_t shapes = 0;
  for (auto _ : state) {
    const ui::UvCanvasPicture picture = ui::build_uv_canvas_picture(layout, grid.mesh, grid.map, grid.selected);
    shapes = picture.shapes.size();
    benchmark::DoNotOptimize(picture);
  }
  state.counters["faces"] = static_cast<double>(grid.mesh.faces.size());
  // Same picture before and after a speed change: the shape count is a quick check.
  state.counters["shapes"] = static_cast<double>(shapes);
}
BENCHMARK(BM_UvCanvasPicture)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

enum class FrameChange { none, selection, revision };

// Frames of a 300-wide sidebar holding the canvas; `change` flips one face's
// selection, or raises the document revision, before every frame.
void paint_frames(benchmark::State& state, FrameChange change) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1440, 900);
  io.DeltaTime = 1.0f / 60.0f;
  // As the OpenGL3 back end: draw lists may pass 65,536 vertices.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  const ui::UiFonts fonts = ui::add_ui_fonts(*io.Fonts);
  io.Fonts->Build();
  ui::apply_ui_theme(*context, fonts);
  Grid grid = uv_grid(side_for(state.range(0)));
  const Uuid object = bench_id(3, 0);
  const Uuid flipped = grid.mesh.faces[1].id;
  ui::UvCanvasCache cache;
  std::uint64_t revision = 1;
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(1140, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 900));
    ImGui::Begin("sidebar");
    ui::paint_uv_canvas(cache, revision, object, grid.mesh, grid.map, grid.selected);
    ImGui::End();
    ImGui::Render();
  };
  // The program's context lives on: its draw lists keep their capacity, so
  // the first frame's growth is not what a frame costs.
  frame();
  for (auto _ : state) {
    if (change == FrameChange::selection && !grid.selected.erase(flipped)) grid.selected.insert(flipped);
    if (change == FrameChange::revision) ++revision;
    frame();
  }
  state.counters["faces"] = static_cast<double>(grid.mesh.faces.size());
  state.counters["rebuilds"] = static_cast<double>(cache.generation);
  ImGui::DestroyContext(context);
}

void BM_PaintUvCanvas(benchmark::State& state) { paint_frames(state, FrameChange::none); }
BENCHMARK(BM_PaintUvCanvas)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PaintUvCanvasNewSelection(benchmark::State& state) { paint_frames(state, FrameChange::selection); }
BENCHMARK(BM_PaintUvCanvasNewSelection)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The frame after an edit of the mesh or the map.
void BM_PaintUvCanvasNewRevision(benchmark::State& state) { paint_frames(state, FrameChange::revision); }
BENCHMARK(BM_PaintUvCanvasNewRevision)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
