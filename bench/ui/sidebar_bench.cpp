// The scene section of the sidebar over 10,000 objects: flat, and as chains
// 1,000 deep. The outliner builds its rows each frame and draws the visible ones.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/sidebar/outliner.hpp"
#include "rulka/ui/sidebar/scene_section.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace {

using namespace rulka;

// Builds a project of chained objects, wraps it in a UiState, and times two things on it: a whole
// ImGui frame showing the scene section, and the building of the outliner rows alone. The
// benchmark argument is the chain depth, where 1 means no parents.
ui::UiState scene_state(int objects, int depth) {
  ProjectModel model;
  for (int i = 0; i < objects; ++i) {
    SceneObject object;
    object.id.bytes[0] = 0x42;
    object.id.bytes[12] = static_cast<std::uint8_t>(i >> 16);
    object.id.bytes[13] = static_cast<std::uint8_t>(i >> 8);
    object.id.bytes[14] = static_cast<std::uint8_t>(i);
    object.name = "Object " + std::to_string(i);
    object.mesh.vertices.push_back({});
    model.objects.push_back(std::move(object));
  }
  // Links are made once the vector has its final size, and in both directions, so parent_id and
  // children_ids agree. At depth 1000, objects 0, 1000 and 2000 are roots, and each parent has one
  // child.
  for (int i = 0; i < objects; ++i) {
    if (depth > 1 && i % depth != 0) {
      model.objects[static_cast<std::size_t>(i)].parent_id = model.objects[static_cast<std::size_t>(i - 1)].id;
      model.objects[static_cast<std::size_t>(i - 1)].children_ids.push_back(
          model.objects[static_cast<std::size_t>(i)].id);
    }
  }
  return ui::UiState::create(std::move(model));
}

void BM_SceneSection(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // A null name stops ImGui from loading or saving its settings file, so no saved layout affects a
  // run.
  io.IniFilename = nullptr;
  // No platform back end runs here, so the display size and frame time are set by hand.
  io.DisplaySize = ImVec2(1440, 900);
  io.DeltaTime = 1.0f / 60.0f;
  const ui::UiFonts fonts = ui::add_ui_fonts(*io.Fonts);
  // The atlas must be built after the fonts are added and before the first NewFrame.
  io.Fonts->Build();
  ui::apply_ui_theme(*context, fonts);
  ui::UiState shell = scene_state(10000, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ImGui::NewFrame();
    // 1140 + 300 = 1440, so the window sits against the right edge of the display and fills its
    // height.
    ImGui::SetNextWindowPos(ImVec2(1140, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 900));
    ImGui::Begin("sidebar");
    benchmark::DoNotOptimize(ui::show_scene_section(
        {shell.session, shell.view, shell.library, shell.shell, shell.timeline, shell.localizer}));
    ImGui::End();
    // Ends the frame and makes the draw lists; nothing is sent to a GPU, so the time is CPU work.
    ImGui::Render();
  }
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_SceneSection)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_OutlinerRows(benchmark::State& state) {
  const rulka::ui::UiState shell = scene_state(10000, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(rulka::ui::build_outliner_rows(shell.document()));
}
BENCHMARK(BM_OutlinerRows)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
