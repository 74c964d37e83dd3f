#pragma once
// Draws tool panels in a fixed window and finds, types into and clicks their
// controls the way a user does.
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui::testing {

class PanelView {
 public:
  explicit PanelView(std::function<void()> body) : body_(std::move(body)) {}
  SidebarHarness harness{300.0f, 700.0f};

  void frame() { harness.frame(body_); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The centre of the item whose id `id_of` computes (inside the window's id
  // stack), found by moving the pointer down the window until ImGui hovers it.
  std::optional<ImVec2> find(const std::function<ImGuiID()>& id_of, float x = 250.0f) {
    ImGuiID wanted = 0;
    auto probe = [&] {
      body_();
      wanted = id_of();
    };
    for (float y = 2.0f; y < 690.0f; y += 3.0f) {
      harness.gui.input.mouse_pos = ImVec2(x, y);
      harness.frame(probe);
      if (GImGui->HoveredId == wanted) {
        harness.gui.input.mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
        return ImVec2(x, y + 2.0f);
      }
    }
    harness.gui.input.mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
    return std::nullopt;
  }
  // Double-clicks a value box into text entry, types `text` over the
  // selected value (all in one frame, or one key a frame) and presses Return.
  void type_into(ImVec2 at, const std::string& text, bool one_key_a_frame = false) {
    auto& input = harness.gui.input;
    frames(30);  // no double click with the presses of an earlier call
    input.mouse_pos = at;
    frame();
    for (int i = 0; i < 2; ++i) {
      input.mouse_down[0] = true;
      frame();
      input.mouse_down[0] = false;
      frame();
    }
    if (one_key_a_frame) {
      for (const char c : text) {
        input.text = std::u32string(1, static_cast<char32_t>(c));
        frame();
      }
    } else {
      input.text = std::u32string(text.begin(), text.end());
      frame();
    }
    input.keys_down[ImGuiKey_Enter] = true;
    frame();
    input.keys_down[ImGuiKey_Enter] = false;
    input.mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
    frames(2);
  }
  void click(ImVec2 at) {
    harness.click(at, body_);
    harness.gui.input.mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
    frame();
  }
  // Presses at `at`, moves `step` in x on each of `held` frames, releases.
  void drag(ImVec2 at, float step, int held) {
    auto& input = harness.gui.input;
    input.mouse_pos = at;
    frame();
    input.mouse_down[0] = true;
    frame();
    for (int i = 0; i < held; ++i) {
      input.mouse_pos.x += step;
      frame();
    }
    input.mouse_down[0] = false;
    frame();
    input.mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
    frame();
  }

 private:
  std::function<void()> body_;
};

// The id of a value box or slider of the row captioned `caption` inside
// PushID(scope) (the tool id of a tool panel).
inline ImGuiID row_item_id(int scope, const std::string& caption, const char* item) {
  ImGui::PushID(scope);
  ImGui::PushID(caption.c_str());
  const ImGuiID id = ImGui::GetID(item);
  ImGui::PopID();
  ImGui::PopID();
  return id;
}

// The id of the Actions tab's tool footer button labelled `label`, asked
// for during a frame.
inline std::function<ImGuiID()> footer_button_id(std::string label) {
  return [label = std::move(label)] {
    ImGui::PushID("actions-tool-footer");
    const ImGuiID id = ImGui::GetID(label.c_str());
    ImGui::PopID();
    return id;
  };
}

}  // namespace rulka::ui::testing
