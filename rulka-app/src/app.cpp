#include "app.hpp"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "rulka/format/recent_projects.hpp"
#include "rulka/platform/desktop_dialogs.hpp"
#include "rulka/ui/fonts.hpp"
#include "rulka/ui/repaint.hpp"
#include "rulka/ui/theme.hpp"

namespace rulka::app {
namespace {

// The window and panel fill of the interface, rgb(27, 29, 33).
constexpr float kClearColor[4] = {27.0f / 255.0f, 29.0f / 255.0f, 33.0f / 255.0f, 1.0f};

}  // namespace

GuiContext::~GuiContext() {
  if (context != nullptr) ImGui::DestroyContext(context);
}

std::expected<std::unique_ptr<App>, std::string> create_app(OpenDocument record, ProjectModel project,
                                                            std::unique_ptr<platform::Window> window) {
  auto app = std::make_unique<App>();
  app->window = std::move(window);
  app->dialogs = platform::desktop_dialogs(app->window->native_window());

  IMGUI_CHECKVERSION();
  app->gui.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(app->gui.context);
  ImGuiIO& io = ImGui::GetIO();
  // Window layout is not kept between runs in an imgui.ini in the working folder.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  app->fonts = ui::add_ui_fonts(*io.Fonts);
  ui::apply_ui_theme(*app->gui.context, app->fonts);

  auto integration = platform::GuiIntegration::create(*app->window);
  if (!integration) return std::unexpected(integration.error());
  app->gui_integration = std::move(*integration);

  app->preferences = read_preferences_at_startup(preferences_path());
  app->document = create_editor(std::move(project));
  app->open_document = std::move(record);
  // Windows that ImGui shows for the first time take a few frames to size.
  app->frames_to_settle = kFramesAfterInput;
  return app;
}

void apply_loaded_document(App& app, OpenDocument record, ProjectModel project) {
  format::push_recent_project(record.recent_projects, record.current_path, record.recent_projects_file);
  app.open_document = std::move(record);
  app.document = create_editor(std::move(project));
  app.document.selection = sanitize_selection(app.open_document.editor_state.selection, app.document.model);
  // The renderer reads the whole new scene on the next frame.
  app.scene_sync = {};
}

FileCommandHost file_command_host(App& app, std::function<void()> exit) {
  return FileCommandHost{app.open_document, app.document, app.dialogs,
                         [&app](OpenDocument record, ProjectModel project) {
                           apply_loaded_document(app, std::move(record), std::move(project));
                         },
                         std::move(exit)};
}

CloseChoice show_close_confirmation(OpenDocument& record) {
  if (!record.close_confirmation_open) return CloseChoice::none;
  const Localizer& localizer = *record.localizer;
  constexpr const char* kId = "desktop-close-confirmation";
  if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
  CloseChoice choice = CloseChoice::none;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal(
          kId, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove)) {
    const std::string title = tr(localizer, "file-unsaved-title");
    const std::string message = tr(localizer, "file-unsaved-message");
    ImGui::TextUnformatted(title.c_str());
    ImGui::Spacing();
    ImGui::TextUnformatted(message.c_str());
    ImGui::Spacing();
    if (ImGui::Button(tr(localizer, "file-save").c_str())) choice = CloseChoice::save;
    ImGui::SameLine();
    if (ImGui::Button(tr(localizer, "file-discard").c_str())) choice = CloseChoice::discard;
    ImGui::SameLine();
    if (ImGui::Button(tr(localizer, "file-cancel").c_str())) record.close_confirmation_open = false;
    if (choice != CloseChoice::none) record.close_confirmation_open = false;
    if (!record.close_confirmation_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return choice;
}

std::expected<void, std::string> redraw_frame(App& app, platform::EventLoop& loop, LoopClock::time_point now) {
  const platform::PixelSize size = app.window->drawable_size();
  if (size.width == 0 || size.height == 0) return {};
  if (app.occluded || (app.pending_resize && (app.pending_resize->width == 0 || app.pending_resize->height == 0))) {
    app.redraw_deadline.reset();
    return {};
  }
  if (app.last_frame_start && now - *app.last_frame_start < kFrameInterval) {
    app.redraw_deadline = *app.last_frame_start + kFrameInterval;
    return {};
  }
  app.last_frame_start = now;
  app.redraw_deadline.reset();
  // The default framebuffer follows the window by itself; the size only
  // matters to what is drawn from it.
  app.pending_resize.reset();

  ImGui::SetCurrentContext(app.gui.context);
  // One burst of input per frame: a press and its release never meet.
  const std::vector<platform::GuiEvent> burst =
      take_frame_events(app.pending_gui_events, app.gui_integration->take_events());
  app.gui_integration->new_frame(burst);
  ImGui::NewFrame();
  const CloseChoice close = show_close_confirmation(app.open_document);
  ImGui::Render();
  app.gui_integration->update_cursor();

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
  // Hover and press states settle a frame late: a few frames follow input.
  FrameClock::duration repaint_delay = FrameClock::duration::max();
  if (app.frames_to_settle > 0) {
    --app.frames_to_settle;
    repaint_delay = kFrameInterval;
  }
  // A running transition or popup fade asks for the next frame.
  if (const std::optional<double> wanted = ui::take_repaint_request(*app.gui.context)) {
    const auto delay = std::chrono::duration_cast<FrameClock::duration>(std::chrono::duration<double>(*wanted));
    repaint_delay = std::min(repaint_delay, std::max(delay, FrameClock::duration(kFrameInterval)));
  }
  app.redraw_deadline = next_redraw_deadline(now, repaint_delay, !app.pending_gui_events.empty());

  std::string title = window_title(app.open_document, app.document);
  if (title != app.shown_title) {
    app.window->set_title(title);
    app.shown_title = std::move(title);
  }
  switch (close) {
    case CloseChoice::discard: loop.exit(); break;
    case CloseChoice::save:
      if (save_project(app.open_document, app.document, false, app.dialogs)) loop.exit();
      break;
    case CloseChoice::none: break;
  }
  return {};
}

}  // namespace rulka::app
