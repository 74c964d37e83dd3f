#pragma once
// A themed headless GUI with one fixed window for dialog bodies, and a
// search for where an item lies (by hovering down a column).
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>

#include "rulka/core/document/document.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/headless_gui.hpp"

namespace rulka::ui::testing {

struct DialogProbe {
  HeadlessGui gui{ImVec2(900.0f, 1000.0f)};
  DialogProbe() { apply_ui_theme(*gui.context(), gui.fonts()); }

  std::function<void()> in_window(std::function<void()> body, std::string_view find_label = {}) {
    return [this, body = std::move(body), find_label] {
      ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
      ImGui::SetNextWindowSize(ImVec2(340.0f, 980.0f));
      ImGui::Begin("dialog-probe", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
      body();
      if (!find_label.empty()) wanted = ImGui::GetID(find_label.data(), find_label.data() + find_label.size());
      ImGui::End();
    };
  }

  // The point of the item with `label` (an id in the probe window), found
  // by hovering down the column at x.
  std::optional<ImVec2> find(const std::function<void()>& body, std::string_view label, float x = 30.0f) {
    const auto layout = in_window(body, label);
    for (float y = 2.0f; y < 980.0f; y += 3.0f) {
      gui.input.mouse_pos = ImVec2(x, y);
      gui.frame(layout);
      gui.frame(layout);
      if (gui.context()->HoveredId == wanted && wanted != 0) return ImVec2(x, y);
    }
    return std::nullopt;
  }

  // The same for a body that sets `wanted` itself (ids inside pushed scopes).
  std::optional<ImVec2> find_wanted(const std::function<void()>& body, float x = 30.0f) {
    const auto layout = in_window(body);
    for (float y = 2.0f; y < 980.0f; y += 3.0f) {
      gui.input.mouse_pos = ImVec2(x, y);
      gui.frame(layout);
      gui.frame(layout);
      if (gui.context()->HoveredId == wanted && wanted != 0) return ImVec2(x, y);
    }
    return std::nullopt;
  }

  ImGuiID wanted = 0;
};

struct DocumentMark {
  std::uint64_t revision = 0;
  std::size_t undo = 0;
  std::size_t redo = 0;
  friend bool operator==(const DocumentMark&, const DocumentMark&) = default;
};
inline DocumentMark mark(const Document& document) {
  return {document.revision, document.undo_stack.size(), document.redo_stack.size()};
}

}  // namespace rulka::ui::testing
