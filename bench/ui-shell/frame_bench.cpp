// One interface frame over a large document: 1,000 objects of 100 faces,
// every object selected, the Actions menu drawn (its 80 availability checks).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/shell/menus.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace {

using namespace rulka;

// Builds the mesh once and copies it into every object, so face and vertex ids repeat from object
// to object and only the object ids tell them apart. Needs `objects` of at least 1, since the
// active object is the front one.
ui::UiState large_state(int objects) {
  ProjectModel model = new_document();
  model.objects.clear();
  // A capped cylinder of 98 sides: 98 + 2 = 100 faces.
  const Mesh mesh = *build_primitive_mesh(PrimitiveKind::cylinder, 98, 0.28f);
  for (int i = 0; i < objects; ++i) {
    SceneObject object = new_scene_object("Cylinder " + std::to_string(i));
    object.mesh = mesh;
    model.objects.push_back(std::move(object));
  }
  ui::UiState shell = ui::UiState::create(std::move(model));
  // The model has been moved into the state by now, so the ids are read back from the document it
  // holds.
  for (const SceneObject& object : writable_document(shell).model.objects)
    writable_document(shell).selection.object_ids.insert(object.id);
  writable_document(shell).selection.active_object_id = writable_document(shell).model.objects.front().id;
  return shell;
}

void BM_ShowFrame(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // With no ini file, window layout saved by an earlier run can't change what is drawn.
  io.IniFilename = nullptr;
  // No platform backend runs here, so the display size and time step it would supply are set by
  // hand.
  io.DisplaySize = ImVec2(1440, 900);
  io.DeltaTime = 1.0f / 60.0f;
  (void)ui::add_ui_fonts(*io.Fonts);
  // The atlas has to be built before the first NewFrame.
  io.Fonts->Build();
  ui::UiState shell = large_state(static_cast<int>(state.range(0)));
  std::size_t faces = 0;
  // Counted outside the timed loop: 1,000 objects give 100,000 faces.
  for (const SceneObject& object : writable_document(shell).model.objects) faces += object.mesh.faces.size();
  for (auto _ : state) {
    ImGui::NewFrame();
    benchmark::DoNotOptimize(ui::show_frame(shell, ui::FrameInputs{}));
    // A plain window hosts the menu's items, so they are submitted every frame without a popup
    // having to be opened.
    ImGui::Begin("actions");
    ui::show_actions_menu(ui::panel_context(shell), shell.help.help_mode);
    ImGui::End();
    ImGui::Render();
  }
  state.counters["faces"] = static_cast<double>(faces);
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_ShowFrame)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
