// The heads-up display: its frame with Bevel active and its
// values unchanged over a large face selection (the preview is reused, not
// recomputed), and the drawing of a long lasso.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>

#include "bench_meshes.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/hud/routing.hpp"
#include "rulka/ui/hud/tool_preview.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/shell/viewport_overlays.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace {

using namespace rulka;

struct GuiContext {
  ImGuiContext* context = ImGui::CreateContext();
  GuiContext() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0f / 60.0f;
    (void)ui::add_ui_fonts(*io.Fonts);
    io.Fonts->Build();
  }
  ~GuiContext() { ImGui::DestroyContext(context); }
};

// One torus of about `faces` quads, every face selected, Bevel active, and
// a history of 100 steps.
ui::UiState bevel_state(std::size_t faces) {
  ProjectModel model = new_document();
  model.objects.clear();
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(faces)));
  SceneObject object = new_scene_object("Torus");
  object.mesh = bench::quad_torus(side, side, 0.0f, 0);
  model.objects.push_back(std::move(object));
  ui::UiState shell = ui::UiState::create(std::move(model));
  for (int i = 0; i < 100; ++i) {
    RenderSettingsWire settings = writable_document(shell).model.render_settings;
    settings.exposure = static_cast<float>(i) * 0.01f;
    (void)commit_standalone_edit(writable_document(shell), DocumentEdit{edit::SetRenderSettings{settings}});
  }
  const SceneObject& torus = writable_document(shell).model.objects.front();
  set_selection_mode(writable_document(shell), SelectionMode::face);
  writable_document(shell).selection.object_ids = {torus.id};
  for (const Face& face : torus.mesh.faces) writable_document(shell).selection.face_ids.insert(face.id);
  writable_document(shell).active_tool = CommandId::bevel;
  shell.tools.pending_change(ui::PendingTool::bevel) = true;
  return shell;
}

void BM_HudFrameBevelUnchanged(benchmark::State& state) {
  GuiContext gui;
  ui::UiState shell = bevel_state(static_cast<std::size_t>(state.range(0)));
  // The heads-up display alone, as the frame's central panel runs it.
  const std::array<float, 4> viewport{0, 82, 1140, 900};
  const RenderSettingsWire settings = writable_document(shell).model.render_settings;
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(viewport[0], viewport[1]));
    ImGui::SetNextWindowSize(ImVec2(viewport[2] - viewport[0], viewport[3] - viewport[1]));
    ImGui::Begin("rulka_viewport", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    shell.session.render_settings = settings;
    benchmark::DoNotOptimize(ui::show_viewport_overlays(shell, viewport, ui::FrameInputs{}, false, settings));
    ImGui::End();
    ImGui::Render();
  };
  frame();  // the one preview of these values
  for (auto _ : state) frame();
  state.counters["faces"] = static_cast<double>(writable_document(shell).model.objects.front().mesh.faces.size());
}
BENCHMARK(BM_HudFrameBevelUnchanged)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A lasso of `points` points: every step of the gesture, its drawing on each
// frame's painter, and the region handed to the shell.
void BM_LassoGesture(benchmark::State& state) {
  GuiContext gui;
  const auto points = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::optional<ui::SelectionGesture> gesture;
    (void)ui::step_selection_gesture(gesture, ui::SelectionTool::lasso,
                                     ui::GestureInput{true, true, false, true, ImVec2(700, 500), std::nullopt});
    ImGui::NewFrame();
    ImDrawList& painter = *ImGui::GetForegroundDrawList();
    for (int i = 1; i < points; ++i) {
      const float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(points);
      const ImVec2 p(700.0f + 300.0f * std::cos(t) - 300.0f, 500.0f + 300.0f * std::sin(t));
      (void)ui::step_selection_gesture(gesture, ui::SelectionTool::lasso,
                                       ui::GestureInput{false, true, false, true, p, std::nullopt});
    }
    ui::paint_selection_gesture(painter, *gesture);
    ImGui::Render();
    benchmark::DoNotOptimize(
        ui::step_selection_gesture(gesture, ui::SelectionTool::lasso,
                                   ui::GestureInput{false, false, true, false, ImVec2(700, 500), std::nullopt}));
  }
}
BENCHMARK(BM_LassoGesture)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The preview step alone with the key unchanged: the key comparison.
void BM_ToolPreviewUnchangedKey(benchmark::State& state) {
  ui::UiState shell = bevel_state(static_cast<std::size_t>(state.range(0)));
  (void)ui::update_tool_preview(shell);
  for (auto _ : state) benchmark::DoNotOptimize(ui::update_tool_preview(shell));
}
BENCHMARK(BM_ToolPreviewUnchangedKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
