#pragma once
// Scroll areas inside auto-sized windows cannot size themselves to their
// contents in the same frame: they remember the content height of the last
// frame and ask for one more frame when it changed.
#include <imgui.h>

#include <cmath>

#include "rulka/ui/base/repaint.hpp"

namespace rulka::ui {

inline void set_remembered_height(ImGuiStorage& storage, ImGuiID key, float height) {
  const float before = storage.GetFloat(key, -1.0f);
  if (std::fabs(before - height) < 0.5f) return;
  storage.SetFloat(key, height);
  request_repaint(*ImGui::GetCurrentContext());
}

}  // namespace rulka::ui
