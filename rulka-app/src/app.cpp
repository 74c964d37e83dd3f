#include "app.hpp"

#include <epoxy/gl.h>
#include <imgui.h>

#include <cstdio>

#include "rulka/ui/fonts.hpp"

namespace rulka::app {
namespace {

// The window and panel fill of the interface, rgb(27, 29, 33).
constexpr float kClearColor[4] = {27.0f / 255.0f, 29.0f / 255.0f, 33.0f / 255.0f, 1.0f};

}  // namespace

GuiContext::~GuiContext() {
  if (context != nullptr) ImGui::DestroyContext(context);
}

std::expected<std::unique_ptr<App>, std::string> create_app(std::unique_ptr<platform::Window> window) {
  auto app = std::make_unique<App>();
  app->window = std::move(window);

  IMGUI_CHECKVERSION();
  app->gui.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(app->gui.context);
  ImGuiIO& io = ImGui::GetIO();
  // Window layout is not kept between runs in an imgui.ini in the working folder.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  app->fonts = ui::add_ui_fonts(*io.Fonts);

  auto integration = platform::GuiIntegration::create(*app->window);
  if (!integration) return std::unexpected(integration.error());
  app->gui_integration = std::move(*integration);
  // Windows that ImGui shows for the first time take a few frames to size.
  app->frames_to_settle = kFramesAfterInput;
  return app;
}

std::expected<void, std::string> redraw_frame(App& app, LoopClock::time_point now) {
  const platform::PixelSize size = app.window->drawable_size();
  if (app.occluded || size.width == 0 || size.height == 0) return {};
  if (app.last_frame_start && now - *app.last_frame_start < kFrameInterval) {
    app.redraw_deadline = *app.last_frame_start + kFrameInterval;
    return {};
  }
  app.last_frame_start = now;
  // The default framebuffer follows the window by itself; the size only
  // matters to what is drawn from it.
  app.pending_resize.reset();

  ImGui::SetCurrentContext(app.gui.context);
  app.gui_integration->new_frame();
  ImGui::NewFrame();
  ImGui::Render();

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
  glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  app.gui_integration->paint(ImGui::GetDrawData());
  app.window->swap_buffers();

  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    char text[32];
    std::snprintf(text, sizeof(text), "OpenGL error 0x%04X", static_cast<unsigned>(error));
    return std::unexpected(std::string(text));
  }
  if (app.frames_to_settle > 0) {
    --app.frames_to_settle;
    app.redraw_deadline = now + kFrameInterval;
  }
  return {};
}

}  // namespace rulka::app
