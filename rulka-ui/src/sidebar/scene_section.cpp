#include "rulka/ui/sidebar/scene_section.hpp"

#include <imgui.h>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/ui/sidebar/node_inspector.hpp"
#include "rulka/ui/sidebar/outliner.hpp"
#include "rulka/ui/widgets.hpp"

namespace rulka::ui {

std::optional<Uuid> show_scene_section(UiState& ui) {
  std::optional<Uuid> clicked;
  ImGui::BeginDisabled(ui.playing);
  const std::string title = tr(ui.localizer, "scene-title");
  ImGui::TextUnformatted(title.data(), title.data() + title.size());
  ImGui::Separator();

  // Cameras and lights are inspected in the viewport's node panel.
  const SceneObject* node = active_or_first_selected(ui.editor);
  if (node != nullptr && !(node->components && (node->components->camera || node->components->light))) {
    show_scene_node_inspector(ui);
    ImGui::Separator();
  }

  muted_label(tr(ui.localizer, "scene-outliner"));
  if (ImGui::BeginChild("scene-outliner-scroll", ImVec2(0.0f, 0.0f), false)) clicked = show_scene_outliner(ui);
  ImGui::EndChild();
  ImGui::EndDisabled();
  return clicked;
}

}  // namespace rulka::ui
