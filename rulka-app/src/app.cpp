#include "app.hpp"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "rulka/format/recent_projects.hpp"
#include "rulka/platform/desktop_dialogs.hpp"
#include "rulka/ui/fonts.hpp"

namespace rulka::app {
namespace {

// The window and panel fill of the interface, rgb(27, 29, 33).
constexpr float kClearColor[4] = {27.0f / 255.0f, 29.0f / 255.0f, 33.0f / 255.0f, 1.0f};

// The grid's axis labels, in the renderer's order.
const std::array<std::string, 6>& grid_labels() {
  static const std::array<std::string, 6> labels = [] {
    const Localizer& localizer = *english_localizer();
    return std::array<std::string, 6>{tr(localizer, "grid-positive-x"), tr(localizer, "grid-negative-x"),
                                      tr(localizer, "grid-positive-z"), tr(localizer, "grid-negative-z"),
                                      tr(localizer, "grid-positive-y"), tr(localizer, "grid-negative-y")};
  }();
  return labels;
}

// Re-reads the scene when it changed, moves the camera by this frame's wheel
// and touchpad input and draws the viewport into its rectangle of the
// window's framebuffer.
void draw_viewport(App& app, const PixelRect& rect, float pixels_per_point) {
  if (!app.renderer) return;
  render::ViewportRenderer& renderer = *app.renderer;
  const platform::PixelSize size = app.window->drawable_size();
  render::resize_renderer(renderer, std::max(size.width, 1u), std::max(size.height, 1u));
  if (scene_sync_needed(app.scene_sync, app.document.revision, nullptr, false)) {
    render::sync_scene(renderer, app.document.model);
    remember_scene_sync(app.scene_sync, app.document.revision, nullptr);
  }
  render::sync_renderer_selection(renderer, app.document.selection);
  renderer.show_grid = app.open_document.editor_state.grid.is_visible;
  const render::ViewportRect viewport{rect.x, rect.y, rect.width, rect.height};
  const Vector2 pan{app.pan_accumulator[0], app.pan_accumulator[1]};
  const float zoom = app.zoom_accumulator;
  app.pan_accumulator[0] = app.pan_accumulator[1] = 0.0f;
  app.zoom_accumulator = 0.0f;
  render::camera_orbit_pan_zoom(renderer, Vector2{0.0f, 0.0f}, pan, zoom, viewport);
  render::prepare_viewport_frame(renderer, viewport);
  const std::uint32_t subdivisions = std::max(app.open_document.editor_state.grid.subdivisions, 1u);
  render::update_grid(renderer, app.document.model,
                      render::GridInput{.labels = grid_labels(),
                                        .spacing = 1.0f / static_cast<float>(subdivisions),
                                        .viewport_height = static_cast<float>(rect.height) /
                                                           (pixels_per_point > 0.0f ? pixels_per_point : 1.0f),
                                        .show_uv_seams = false});
  render::render_viewport(renderer, viewport, 0);
}

}  // namespace

FrameFence::~FrameFence() {
  if (sync != nullptr) glDeleteSync(sync);
}

bool FrameFence::passed() const {
  if (sync == nullptr) return true;
  const GLenum status = glClientWaitSync(sync, 0, 0);
  return status != GL_TIMEOUT_EXPIRED;
}

void FrameFence::place() {
  if (sync != nullptr) glDeleteSync(sync);
  sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

EditorState snapshot_editor_state(const App& app) {
  EditorState state = app.open_document.editor_state;
  state.selection = app.document.selection;
  if (app.renderer) state.camera = render::orbit_camera_state(app.renderer->camera);
  state.active_tool = app.document.active_tool;
  return state;
}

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

  auto integration = platform::GuiIntegration::create(*app->window);
  if (!integration) return std::unexpected(integration.error());
  app->gui_integration = std::move(*integration);

  const platform::PixelSize size = app->window->drawable_size();
  app->renderer.emplace(render::create_renderer(project, std::max(size.width, 1u), std::max(size.height, 1u)));
  render::set_camera_state(*app->renderer, record.editor_state.camera);
  app->frame_timing = render::create_frame_timing();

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
  if (app.renderer) render::set_camera_state(*app.renderer, app.open_document.editor_state.camera);
  app.pan_accumulator[0] = app.pan_accumulator[1] = 0.0f;
  app.zoom_accumulator = 0.0f;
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
  // The GPU is still on the last frame: come back a frame later.
  const bool idle = app.frame_fence.passed();
  render::frame_timing_track_wait(app.frame_timing, idle);
  if (!idle) {
    app.redraw_deadline = now + kFrameInterval;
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

  // The viewport covers the window until the interface lays it out.
  const PixelRect rect{0, 0, size.width, size.height};
  app.viewport_rect = rect;
  render::frame_timing_begin(app.frame_timing);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
  glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  draw_viewport(app, rect, ImGui::GetIO().DisplayFramebufferScale.y);
  app.gui_integration->paint(ImGui::GetDrawData());
  render::frame_timing_end(app.frame_timing);
  app.window->swap_buffers();
  app.frame_fence.place();
  if (app.renderer) render::finish_path_preview_submit(*app.renderer);
  render::frame_timing_read_back(app.frame_timing);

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
  const bool keep_drawing = !app.pending_gui_events.empty() || (app.renderer && render::needs_redraw(*app.renderer));
  app.redraw_deadline = next_redraw_deadline(now, repaint_delay, keep_drawing);

  // The view state is part of the project file: a change marks it edited.
  if (EditorState state = snapshot_editor_state(app); !(state == app.open_document.editor_state)) {
    app.open_document.editor_state = std::move(state);
    app.open_document.title_revision.reset();
  }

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
