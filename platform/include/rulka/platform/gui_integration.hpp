#pragma once
// Dear ImGui on a platform Window: the SDL2 back end turns window events into
// GUI input, and the OpenGL3 back end paints the GUI's triangles into the
// window's default framebuffer. Both belong to the ImGui context that was
// current when the integration was created; keep it current while using it.
#include <expected>
#include <memory>
#include <string>

#include "rulka/platform/window.hpp"

struct ImDrawData;
struct ImGuiContext;

namespace rulka::platform {

class GuiIntegration {
 public:
  // Needs the ImGui context, with its fonts added, and the window's GL
  // context current. The font atlas is uploaded on the first new_frame.
  static std::expected<std::unique_ptr<GuiIntegration>, std::string> create(Window& window);
  ~GuiIntegration();
  GuiIntegration(const GuiIntegration&) = delete;
  GuiIntegration& operator=(const GuiIntegration&) = delete;

  // Feeds one window event to the GUI; true when the GUI took it as input.
  bool handle_event(const WindowEvent& event);
  // Before ImGui::NewFrame: display size and scale, mouse state, time.
  void new_frame();
  // After ImGui::Render: paints into the bound framebuffer.
  void paint(ImDrawData* draw_data);

 private:
  GuiIntegration() = default;
  ImGuiContext* context_ = nullptr;
  bool platform_ready_ = false;
  bool renderer_ready_ = false;
};

}  // namespace rulka::platform
