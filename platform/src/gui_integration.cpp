#include "rulka/platform/gui_integration.hpp"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

namespace rulka::platform {

std::expected<std::unique_ptr<GuiIntegration>, std::string> GuiIntegration::create(Window& window) {
  std::unique_ptr<GuiIntegration> gui(new GuiIntegration());
  gui->context_ = ImGui::GetCurrentContext();
  if (gui->context_ == nullptr) return std::unexpected("no GUI context");
  gui->platform_ready_ = ImGui_ImplSDL2_InitForOpenGL(window.native_window(), window.native_gl_context());
  if (!gui->platform_ready_) return std::unexpected("the GUI cannot attach to the window");
  gui->renderer_ready_ = ImGui_ImplOpenGL3_Init("#version 450 core");
  if (!gui->renderer_ready_) return std::unexpected("the GUI painter cannot be created on OpenGL");
  return gui;
}

GuiIntegration::~GuiIntegration() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  if (renderer_ready_) ImGui_ImplOpenGL3_Shutdown();
  if (platform_ready_) ImGui_ImplSDL2_Shutdown();
  ImGui::SetCurrentContext(previous);
}

bool GuiIntegration::handle_event(const WindowEvent& event) {
  if (event.native == nullptr) return false;
  return ImGui_ImplSDL2_ProcessEvent(static_cast<const SDL_Event*>(event.native));
}

void GuiIntegration::new_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
}

void GuiIntegration::paint(ImDrawData* draw_data) { ImGui_ImplOpenGL3_RenderDrawData(draw_data); }

}  // namespace rulka::platform
