/*
 * Builds small scene models with predictable ids and runs ImGui code inside one window of known
 * place and size. Tests fill a model, join its objects by index and turn it into a UI state; marks
 * taken before and after drawing can be compared. The harness wraps a test's callback in the
 * window for both plain frames and clicks, and records where the content began.
 */
#pragma once
// Documents and a fixed sidebar window for the panel tests.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>

#include "rulka/core/document/document.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui::testing {

// Splits n over the last two bytes, high byte first, so different n give different ids: 300
// becomes 1 and 44.
inline Uuid object_id(std::uint16_t n) {
  Uuid id;
  id.bytes[0] = 0x7B;
  id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  id.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}

// A mesh object (one vertex) or an empty one.
inline SceneObject make_object(std::uint16_t n, std::string name, bool with_mesh = true) {
  SceneObject object;
  object.id = object_id(n);
  object.name = std::move(name);
  if (with_mesh) object.mesh.vertices.push_back({});
  return object;
}

// Takes indices into model.objects, which must be in range, and writes both sides of the relation
// so they agree.
inline void link(ProjectModel& model, std::size_t parent, std::size_t child) {
  model.objects[child].parent_id = model.objects[parent].id;
  model.objects[parent].children_ids.push_back(model.objects[child].id);
}

inline UiState state_with(ProjectModel model) { return UiState::create(std::move(model)); }

// What drawing must leave alone.
struct DocumentMark {
  std::uint64_t revision = 0;
  std::uint64_t hash = 0;
  std::size_t undo = 0;
  std::size_t redo = 0;
  friend bool operator==(const DocumentMark&, const DocumentMark&) = default;
};
// The hash catches a model edit that leaves the revision and both stack sizes unchanged.
inline DocumentMark mark(const Document& document) {
  return {document.revision, format::project_hash(document.model), document.undo_stack.size(),
          document.redo_stack.size()};
}

// A 300-wide sidebar window at the origin, with the interface theme.
class SidebarHarness {
 public:
  SidebarHarness() : SidebarHarness(300.0f, 860.0f) {}
  SidebarHarness(float width, float height, ImVec2 display = ImVec2(1440.0f, 900.0f))
      : gui(display), width_(width), height_(height) {
    apply_ui_theme(*gui.context(), gui.fonts());
  }
  void frame(const std::function<void()>& body) { gui.frame(wrap(body)); }
  void click(ImVec2 at, const std::function<void()>& body, ImGuiMouseButton button = ImGuiMouseButton_Left) {
    gui.click(at, wrap(body), button);
  }
  // Content origin and width of the window, as of the last frame.
  ImVec2 origin{};
  float content_width = 0.0f;
  HeadlessGui gui;

 private:
  std::function<void()> wrap(const std::function<void()>& body) {
    // Holds its own copy of body but only a pointer to the harness.
    return [this, body] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width_, height_));
      ImGui::Begin("sidebar-test", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
      // Read before body runs, since its widgets move the cursor.
      origin = ImGui::GetCursorScreenPos();
      content_width = ImGui::GetContentRegionAvail().x;
      body();
      ImGui::End();
    };
  }
  float width_;
  float height_;
};

}  // namespace rulka::ui::testing
