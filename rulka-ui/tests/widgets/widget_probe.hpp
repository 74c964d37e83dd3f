#pragma once
// Test helpers: a themed headless GUI, one fixed window to lay widgets out
// in, and queries over the last frame's draw lists.
#include <imgui.h>

#include <functional>

#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/headless_gui.hpp"

namespace rulka::ui::testing {

struct ThemedGui {
  HeadlessGui gui;
  ImVec2 item_min{};
  ImVec2 item_max{};

  ThemedGui() { apply_ui_theme(*gui.context(), gui.fonts()); }

  // Lays `body` out in a window at (20, 20) and records the last item's rectangle.
  std::function<void()> in_window(std::function<void()> body) {
    return [this, body = std::move(body)] {
      ImGui::SetNextWindowPos(ImVec2(20.0f, 20.0f));
      ImGui::SetNextWindowSize(ImVec2(400.0f, 300.0f));
      ImGui::Begin("probe", nullptr,
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
      body();
      item_min = ImGui::GetItemRectMin();
      item_max = ImGui::GetItemRectMax();
      ImGui::End();
    };
  }
  ImVec2 item_size() const { return ImVec2(item_max.x - item_min.x, item_max.y - item_min.y); }
  ImVec2 item_center() const { return ImVec2((item_min.x + item_max.x) * 0.5f, (item_min.y + item_max.y) * 0.5f); }

  // Vertices of the last frame drawn in exactly this colour.
  int vertices_with_color(ImU32 color) const {
    int count = 0;
    const ImDrawData* data = gui.draw_data();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      for (const ImDrawVert& v : list->VtxBuffer) count += v.col == color ? 1 : 0;
    }
    return count;
  }
};

}  // namespace rulka::ui::testing
