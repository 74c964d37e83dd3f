#include "app.hpp"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "error_output.hpp"
#include "interchange.hpp"
#include "rulka/format/recent/recent_projects.hpp"
#include "rulka/platform/desktop_dialogs.hpp"
#include "rulka/render/gl/frame_memory.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/shell/menus.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "viewport_pointer.hpp"

namespace rulka::app {
namespace {

// How often frames come while a long edit runs without input: its progress
// moves, and its result is committed by the first frame after it is in.
constexpr std::chrono::milliseconds kLongEditPoll{50};

// The window and panel fill of the interface, rgb(27, 29, 33).
constexpr float kClearColor[4] = {27.0f / 255.0f, 29.0f / 255.0f, 33.0f / 255.0f, 1.0f};

// This frame's burst as the interface's key list and the brush read it.
std::vector<ui::RawInputEvent> raw_input_events(std::span<const platform::GuiEvent> burst) {
  std::vector<ui::RawInputEvent> raw;
  for (const platform::GuiEvent& event : burst) {
    ui::RawInputEvent e;
    if (event.kind == platform::GuiEventKind::key) {
      e.kind = ui::RawInputEvent::Kind::key;
      e.keycode = event.key;
      e.scancode = event.button;
    } else if (event.kind == platform::GuiEventKind::pointer_button) {
      e.kind = ui::RawInputEvent::Kind::pointer_button;
      e.button = event.button;
      e.x = event.x;
      e.y = event.y;
    } else if (event.kind == platform::GuiEventKind::pointer_moved) {
      // Every move, for the brush: the toolkit sees only the last.
      e.kind = ui::RawInputEvent::Kind::pointer_move;
      e.x = event.x;
      e.y = event.y;
    } else {
      continue;
    }
    e.pressed = event.pressed;
    e.repeat = event.repeat;
    e.modifier_bits = event.modifiers;
    raw.push_back(e);
  }
  return raw;
}

double milliseconds_between(LoopClock::time_point from, LoopClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The frame's timings into the statistics the viewport info shows.
void record_timings(App& app, LoopClock::time_point frame_start, LoopClock::time_point prepare_start,
                    LoopClock::time_point prepare_end, LoopClock::time_point submit_start) {
  const auto end = LoopClock::now();
  const double prepare = milliseconds_between(prepare_start, prepare_end);
  const double wait = std::chrono::duration<double, std::milli>(std::exchange(app.frame_timing.wait_total, {})).count();
  const std::array<double, 5> timings{std::max(milliseconds_between(frame_start, end) - prepare, 0.0), prepare, 0.0,
                                      milliseconds_between(submit_start, end), wait};
  FrameStatistics& statistics = app.frame_statistics;
  record_frame_timing(statistics, timings, app.frame_timing.gpu_ms.has_value(), app.frame_timing.gpu_ms.value_or(0.0),
                      end);
  ui::FrameTimingReadout readout = app.ui->view.frame_timing;
  if (statistics.timings_valid) {
    readout.interface_ms = statistics.timings[0];
    readout.prepare_ms = statistics.timings[1];
    readout.acquire_ms = statistics.timings[2];
    readout.present_ms = statistics.timings[3];
    readout.wait_ms = statistics.timings[4];
  }
  readout.gpu_ms = statistics.gpu_valid ? std::optional<double>(statistics.gpu_ms) : std::nullopt;
  readout.frames_per_second = statistics.fps_valid ? statistics.fps : 0.0;
  ui::set_frame_timing(app.ui->view, readout);
}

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
// True when the scene camera moved, or the scene came to draw triangles or
// stopped (the interface placed its handles by the last), which asks for
// another frame.
bool draw_viewport(App& app, const ui::FrameOutput& output, const PixelRect& rect, float pixels_per_point) {
  if (!app.renderer) return false;
  render::ViewportRenderer& renderer = *app.renderer;
  const bool drew_triangles = !renderer.display.empty();
  const platform::PixelSize size = app.window->drawable_size();
  // Only a new size: resizing restarts the studio's refinement, which would
  // then never finish and keep frames coming.
  if (std::max(size.width, 1u) != renderer.surface.width || std::max(size.height, 1u) != renderer.surface.height) {
    render::resize_renderer(renderer, std::max(size.width, 1u), std::max(size.height, 1u));
  }
  // Re-read the scene only when it changed: the live document by revision,
  // a timeline pose by its key.
  // X-ray decides what picks see through.
  renderer.component_xray = output.component_xray;
  renderer.show_pivots = output.show_pivots;
  const bool textures_changed = renderer.material_colours != output.show_textures;
  renderer.material_colours = output.show_textures;
  const ui::PreviewScene* preview = output.preview_scene ? &*output.preview_scene : nullptr;
  const PreviewSceneKey* key = preview ? &preview->key : nullptr;
  if (scene_sync_needed(app.scene_sync, output.document_revision, key, textures_changed)) {
    if (preview && preview->model) {
      render::sync_scene(renderer, *preview->model);
      remember_scene_sync(app.scene_sync, output.document_revision, key);
      ++app.preview_generation;
    } else if (show_document_scene(app.scene_read, renderer, *app.ui)) {
      remember_scene_sync(app.scene_sync, output.document_revision, key);
      if (preview != nullptr) ++app.preview_generation;
    }
  }
  const render::ViewportRect viewport{rect.x, rect.y, rect.width, rect.height};
  // Picks see the picture the pointer was over: before the camera moves.
  apply_viewport_pointer(*app.ui, renderer, output, viewport, pixels_per_point);
  const SelectionState& selection = preview && preview->selection ? *preview->selection : app.ui->document().selection;
  render::sync_renderer_selection(renderer, selection);
  ui::update_tool_viewport_drawings(*app.ui, renderer);
  // The boolean preview of the document shown: the pose while the timeline
  // previews one.
  const bool posed = preview != nullptr && preview->model != nullptr;
  render::update_csg_overlay(renderer, posed ? *preview->model : app.ui->document().model,
                             render::CsgDocumentKey{output.document_revision, posed ? app.preview_generation : 0},
                             selection, output.boolean_preview);
  renderer.show_grid = output.grid_visible;
  render::set_display_mode(renderer, output.display_mode);
  render::set_camera_projection(renderer, output.projection);
  apply_view_command(renderer, output.view_command);
  // Wheel and touchpad input moves the camera only over the viewport.
  Vector2 pan{app.pan_accumulator[0], app.pan_accumulator[1]};
  float zoom = app.zoom_accumulator;
  app.pan_accumulator[0] = app.pan_accumulator[1] = 0.0f;
  app.zoom_accumulator = 0.0f;
  if (!output.pointer_over_viewport || output.camera_input_blocked) {
    pan = Vector2{0.0f, 0.0f};
    zoom = 0.0f;
  }
  // A mouse's pan drag was gated over the viewport where it began.
  const std::array<float, 2> pan_drag =
      pan_drag_to_camera_pan(output.pan_drag, output.viewport_rect[3] - output.viewport_rect[1],
                             renderer.camera.projection == CameraProjection::isometric);
  pan.x += pan_drag[0];
  pan.y += pan_drag[1];
  const Vector2 drag{output.drag_delta[0], output.drag_delta[1]};
  // The scene camera the render settings name follows the same input; only
  // input is a request, so a frame without any ends no gesture.
  bool scene_camera_moved = false;
  if (drag.x != 0.0f || drag.y != 0.0f || pan.x != 0.0f || pan.y != 0.0f || zoom != 0.0f) {
    app.ui->session.requests.push(
        ui::request::MoveSceneCamera{output.drag_delta, {pan.x, pan.y}, zoom, renderer.camera.distance});
    scene_camera_moved = ui::commit_requests(*app.ui).document_changed;
  }
  render::camera_orbit_pan_zoom(renderer, drag, pan, zoom, viewport);
  render::prepare_viewport_frame(renderer, viewport);
  const std::uint32_t subdivisions = std::max(app.ui->tools.grid_subdivisions, 1u);
  render::update_grid(renderer, app.ui->document().model,
                      render::GridInput{.labels = grid_labels(),
                                        .spacing = 1.0f / static_cast<float>(subdivisions),
                                        .viewport_height = static_cast<float>(rect.height) /
                                                           (pixels_per_point > 0.0f ? pixels_per_point : 1.0f),
                                        .show_uv_seams = false});
  // Wire lines, the selection mode's elements with the hover highlight,
  // scene nodes and previews over the surfaces.
  render::build_viewport_overlays(renderer, viewport);
  render::render_viewport(renderer, viewport, 0);
  return scene_camera_moved || drew_triangles == renderer.display.empty();
}

// An SVG file is read here and waits in the interface for its options; the
// model exports and the viewport picture run whole.
void run_interchange_request(App& app, InterchangeRequest request) {
  ui::UiState& state = *app.ui;
  if (request == InterchangeRequest::import_svg) {
    if (auto source = choose_svg_file(app.dialogs)) {
      ui::set_svg_import_source(state, std::move(source->file_name), std::move(source->file_stem),
                                std::move(source->contents));
    }
    return;
  }
  // The frame has been drawn and shown: the picture's own render leaves
  // nothing the next frame does not set again.
  if (const auto note =
          run_export_request(state.document(), request, app.renderer ? &*app.renderer : nullptr, app.dialogs)) {
    ui::set_status_message(state, *note);
  }
}

// The interface's requests of the frame, in the order it made them. A file
// command may put a new document in place: the requests after it go to the
// new interface state.
void carry_out_shell_requests(App& app, platform::EventLoop& loop, const LibraryServices& library_services) {
  struct CarryOut {
    App& app;
    platform::EventLoop& loop;
    const LibraryServices& library_services;

    void operator()(const FileCommand& command) const {
      run_file_command(app, command, [this] { loop.exit(); });
      loop.request_redraw(app.window->id());
    }
    void operator()(InterchangeRequest request) const {
      // An import changes the document, which waits for the long edit.
      if (request == InterchangeRequest::import_svg && refused_during_long_edit()) return;
      run_interchange_request(app, request);
      loop.request_redraw(app.window->id());
    }
    void operator()(const ui::SvgImportRequest& request) const {
      if (refused_during_long_edit()) return;
      import_svg(*app.ui, request, app.dialogs);
      loop.request_redraw(app.window->id());
    }
    void operator()(const ui::ReferenceImportRequest&) const {
      if (refused_during_long_edit()) return;
      import_reference_image(*app.ui, app.ui->localizer, app.dialogs);
      loop.request_redraw(app.window->id());
    }
    void operator()(const ui::HdrImportRequest& request) const {
      if (refused_during_long_edit()) return;
      // A failure has shown its own box; true only says an environment came in.
      (void)import_hdr_request(*app.ui, request, app.dialogs);
      loop.request_redraw(app.window->id());
    }
    void operator()(ui::PathRenderAction action) const {
      if (!app.renderer) return;
      carry_out_path_render_request(app.path_render, *app.ui, action, app.renderer->camera, make_path_render_context,
                                    app.dialogs);
    }
    void operator()(library::LibraryRequest& request) const {
      dispatch_library_request(*app.ui, std::move(request), app.library_link, library_services);
    }
    bool refused_during_long_edit() const {
      if (!ui::long_edit_running(*app.ui)) return false;
      ui::refuse_during_long_edit(*app.ui);
      loop.request_redraw(app.window->id());
      return true;
    }
  };
  for (ui::ShellRequest& request : app.ui->shell.take()) std::visit(CarryOut{app, loop, library_services}, request);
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
  state.selection = app.ui->document().selection;
  if (app.renderer) state.camera = render::orbit_camera_state(app.renderer->camera);
  state.grid = GridState{.subdivisions = app.ui->tools.grid_subdivisions,
                         .rotation_snap_degrees = app.ui->tools.rotation_snap,
                         .is_visible = app.ui->tools.grid_visible};
  state.active_tool = app.ui->document().active_tool;
  return state;
}

namespace {

// The project's saved view state goes to the interface as it is put in place.
void hand_over_editor_state(ui::UiState& ui, const EditorState& state) {
  ui.session.requests.push(ui::request::ApplyEditorState{state});
  // The handover refuses nothing: odd values are sanitised, stale ids dropped.
  (void)ui::commit_requests(ui);
}

// The title's hash and the scene's reading read the document on helper
// threads: the commit step stops them before it changes the document, once
// the saved hash an open left for later is taken from the model as loaded.
// A long edit's result waits for its scene, read beside the frame.
void watch_document_readers(App& app) {
  app.ui->session.before_change = [&app] {
    settle_saved_hash(app.open_document, app.ui->document(), app.title_hash);
    app.title_hash.stop();
    app.scene_read.stop(app.renderer ? &*app.renderer : nullptr);
  };
  app.ui->session.scene_follows = true;
}

// The document just installed is as saved: its model hashes to the saved
// hash, and the view state opening leaves (an animated project selects what
// its timeline plays) is no change of the user's, so it opens unedited.
void settle_installed_document(App& app) {
  note_installed_document(app.open_document, app.ui->document());
  app.open_document.editor_state = snapshot_editor_state(app);
  app.open_document.saved_editor_state = app.open_document.editor_state;
}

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
  app->ui = std::make_unique<ui::UiState>(ui::UiState::create(std::move(project)));
  watch_document_readers(*app);
  hand_over_editor_state(*app->ui, record.editor_state);
  apply_preference_values(*app->ui, app->preferences.values);
  ui::set_recent_projects(*app->ui, record.current_path.has_value(), record.recent_projects);
  refresh_environment_list(*app->ui);

  const platform::PixelSize size = app->window->drawable_size();
  const Document& document = app->ui->document();
  app->renderer.emplace(render::create_renderer(document.model, std::max(size.width, 1u), std::max(size.height, 1u)));
  render::set_camera_state(*app->renderer, record.editor_state.camera);
  // The renderer has just read the document: the first frame need not read
  // it again (a big project's scene takes seconds), unless the path preview
  // is on, which only a read starts.
  if (!document.model.render_settings.is_diffuse_path_preview_enabled) {
    remember_scene_sync(app->scene_sync, document.revision, nullptr);
  }
  app->ui->session.shown_scene = document.revision;
  app->frame_timing = render::create_frame_timing();
  app->open_document = std::move(record);
  settle_installed_document(*app);
  // Windows that ImGui shows for the first time take a few frames to size.
  app->frames_to_settle = kFramesAfterInput;
  return app;
}

PreferenceValues preference_values(const ui::UiState& state) { return state.view.preferences; }

void apply_preference_values(ui::UiState& state, const PreferenceValues& values) {
  ui::set_preferences(state.view, values);
}

namespace {

void install_document(App& app, OpenDocument record, ProjectModel project) {
  // The old document goes: nothing may read it any more.
  app.title_hash.stop();
  app.scene_read.stop(app.renderer ? &*app.renderer : nullptr);
  format::push_recent_project(record.recent_projects, record.current_path, record.recent_projects_file);
  app.open_document = std::move(record);
  // A new interface state for the new document, replaced in place (the file
  // commands hold a reference to the document); the library window keeps
  // its state.
  ui::UiState fresh = ui::UiState::create(std::move(project));
  ui::carry_over_library_state(app.ui->library, fresh.library);
  *app.ui = std::move(fresh);
  watch_document_readers(app);
  hand_over_editor_state(*app.ui, app.open_document.editor_state);
  apply_preference_values(*app.ui, app.preferences.values);
  refresh_environment_list(*app.ui);
  // The renderer reads the whole new scene on the next frame, keeping
  // nothing of the old one (revisions count anew).
  app.scene_sync = {};
  if (app.renderer) render::drop_cached_meshes(*app.renderer);
  if (app.renderer) render::set_camera_state(*app.renderer, app.open_document.editor_state.camera);
  settle_installed_document(app);
  app.pan_accumulator[0] = app.pan_accumulator[1] = 0.0f;
  app.zoom_accumulator = 0.0f;
}

}  // namespace

void apply_loaded_document(App& app, OpenDocument record, ProjectModel project) {
  const std::optional<std::filesystem::path> path = record.current_path;
  try {
    install_document(app, std::move(record), std::move(project));
  } catch (const std::bad_alloc&) {
    // What was half put in place went with the unwinding, the project too:
    // an empty one fits, and the window goes on with it.
    ProjectModel empty = new_untitled_document();
    empty.objects.clear();
    OpenDocument fresh = new_open_document(empty);
    install_document(app, std::move(fresh), std::move(empty));
    const ProjectFileError error{
        FileSystemError{path.value_or(std::filesystem::path()), std::make_error_code(std::errc::not_enough_memory)}};
    print_error_line("Project open failed: ", project_error_text(error));
    show_file_error(app.open_document, "file-open-error", app.dialogs,
                    project_open_failure_text(*app.open_document.localizer, path.value_or("project"), error));
  }
}

FileCommandHost file_command_host(App& app, std::function<void()> exit) {
  return FileCommandHost{app.open_document, app.ui->document(), app.dialogs,
                         [&app](OpenDocument record, ProjectModel project) {
                           apply_loaded_document(app, std::move(record), std::move(project));
                         },
                         std::move(exit)};
}

void run_file_command(App& app, const FileCommand& command, std::function<void()> exit) {
  if (ui::long_edit_running(*app.ui)) {
    switch (command.kind) {
      case FileCommandKind::Close:
      case FileCommandKind::Quit:
        // Nothing of the edit has reached the document: once it has
        // stopped, the usual question (the frame runs it).
        app.ui->session.requests.push(ui::request::CancelLongEdit{});
        (void)ui::commit_requests(*app.ui);
        app.close_after_long_edit = command;
        return;
      case FileCommandKind::New:
      case FileCommandKind::Open:
      case FileCommandKind::OpenPath:
      case FileCommandKind::Revert: ui::refuse_during_long_edit(*app.ui); return;
      // Saving writes the document as it stands, without the running edit.
      case FileCommandKind::ClearRecent:
      case FileCommandKind::Save:
      case FileCommandKind::SaveAs: break;
    }
  }
  // A question asked now waits for the title's hash instead of taking it again.
  settle_title_hash(app.open_document, app.ui->document(), app.title_hash);
  FileCommandHost host = file_command_host(app, std::move(exit));
  handle_file_command(host, command);
  // The File menu offers Revert only for a project from a file.
  ui::set_recent_projects(*app.ui, app.open_document.current_path.has_value(), app.open_document.recent_projects);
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

namespace {

// What the frame drew with is let go, and the next frame reads the scene
// anew, drawing less (the cages of subdivided objects, then without the
// largest objects), until no object is left: then the viewport draws the
// grid alone until the document changes. The document is never touched by
// a frame. Said in the status line, not in a box that would hold the loop.
void recover_from_out_of_memory(App& app, platform::EventLoop& loop) {
  render::ViewportFallback fallback = render::ViewportFallback::cages;
  if (app.renderer) {
    const Document& document = app.ui->document();
    app.scene_read.stop(&*app.renderer);
    fallback = render::recover_from_out_of_memory(*app.renderer, document.model, document.revision);
    if (fallback != render::ViewportFallback::nothing) {
      app.scene_sync = {};
    } else {
      remember_scene_sync(app.scene_sync, document.revision, nullptr);
      app.ui->session.shown_scene = document.revision;  // what there is to show of it
    }
  }
  switch (fallback) {
    case render::ViewportFallback::cages: ui::set_status_message(*app.ui, "viewport-not-enough-memory"); break;
    case render::ViewportFallback::fewer_objects:
      app.ui->session.status_line = tr_with_number(
          app.ui->localizer, "viewport-objects-left-out", "count",
          static_cast<std::uint32_t>(std::min<std::size_t>(app.renderer->objects_left_out.size(), UINT32_MAX)));
      break;
    case render::ViewportFallback::nothing: ui::set_status_message(*app.ui, "viewport-out-of-memory"); break;
  }
  loop.request_redraw(app.window->id());
}

// Whether a frame is drawn now; when it is not, the deadline says when to
// come back, if at all.
bool frame_due(App& app, platform::PixelSize size, LoopClock::time_point now) {
  if (size.width == 0 || size.height == 0) return false;
  if (app.occluded || (app.pending_resize && (app.pending_resize->width == 0 || app.pending_resize->height == 0))) {
    app.redraw_deadline.reset();
    return false;
  }
  // The GPU is still on the last frame: come back a frame later.
  const bool idle = app.frame_fence.passed();
  render::frame_timing_track_wait(app.frame_timing, idle);
  if (!idle) {
    app.redraw_deadline = now + kFrameInterval;
    return false;
  }
  if (app.last_frame_start && now - *app.last_frame_start < kFrameInterval) {
    app.redraw_deadline = *app.last_frame_start + kFrameInterval;
    return false;
  }
  app.last_frame_start = now;
  app.redraw_deadline.reset();
  // The default framebuffer follows the window by itself; the size only
  // matters to what is drawn from it.
  app.pending_resize.reset();
  return true;
}

float framebuffer_scale() {
  return ImGui::GetIO().DisplayFramebufferScale.y > 0.0f ? ImGui::GetIO().DisplayFramebufferScale.y : 1.0f;
}

// The interface's view of the renderer: the camera, and the tool overlays
// projected into the rectangle the last frame drew.
ui::FrameInputs frame_inputs(const App& app, ui::UiState& state, std::span<const ui::RawInputEvent> raw) {
  ui::FrameInputs inputs;
  inputs.events = raw;
  if (!app.renderer) return inputs;
  inputs.camera_yaw = app.renderer->camera.yaw;
  inputs.camera_pitch = app.renderer->camera.pitch;
  // Nothing is projected before the first drawn frame gives a rectangle.
  if (app.viewport_rect) {
    const PixelRect& last = *app.viewport_rect;
    inputs.tool_overlays = ui::place_tool_overlays(
        state, ui::HandleView{app.renderer->camera, render::ViewportRect{last.x, last.y, last.width, last.height},
                              framebuffer_scale(), !app.renderer->display.empty()});
  }
  return inputs;
}

struct InterfacePass {
  ui::FrameOutput output;
  CloseChoice close = CloseChoice::none;
};

// The GUI pass over this frame's input, then the one writer: what the pass
// asked of the document, in order.
InterfacePass run_interface_pass(App& app, platform::EventLoop& loop, const LibraryServices& library_services) {
  ImGui::SetCurrentContext(app.gui.context);
  // One burst of input per frame, as much as ImGui can read in one frame
  // without losing a press: typing into a field runs together.
  const std::vector<platform::GuiEvent> burst = take_frame_events(
      app.pending_gui_events, app.gui_integration->take_events(), app.gui_integration->wants_text_input());
  app.gui_integration->new_frame(burst);
  // Queued input reaches the GUI a burst per frame: the frames that let it
  // settle count from the frame that hands over a burst, or a click queued
  // behind a pointer move would be shown only at the next event.
  if (!burst.empty()) app.frames_to_settle = kFramesAfterInput;
  ImGui::NewFrame();
  ui::UiState& state = *app.ui;
  const std::vector<ui::RawInputEvent> raw = raw_input_events(burst);
  const ui::FrameInputs inputs = frame_inputs(app, state, raw);
  // A reply may change the document: it waits in its channel for the end of
  // a long edit.
  if (!ui::long_edit_running(state)) receive_library_reply(state, app.library_link, library_services);
  render::allocation_checkpoint(render::FrameStage::interface);
  InterfacePass pass;
  pass.output = ui::show_frame(state, inputs);
  pass.close = show_close_confirmation(app.open_document);
  ImGui::Render();
  app.gui_integration->update_cursor();
  ui::commit_requests(state);
  // A close asked for during a long edit, now that the edit has stopped.
  if (app.close_after_long_edit && !ui::long_edit_running(state)) {
    const FileCommand pending = *std::exchange(app.close_after_long_edit, std::nullopt);
    run_file_command(app, pending, [&loop] { loop.exit(); });
    app.frames_to_settle = kFramesAfterInput;
  }
  return pass;
}

// The viewport and the interface drawn into the window and handed to the
// GPU.
void draw_and_present(App& app, platform::EventLoop& loop, const ui::FrameOutput& output, platform::PixelSize size,
                      LoopClock::time_point frame_start) {
  const float pixels_per_point = framebuffer_scale();
  const PixelRect rect = viewport_pixel_rect(
      PointsRect{output.viewport_rect[0], output.viewport_rect[1], output.viewport_rect[2], output.viewport_rect[3]},
      pixels_per_point, size.width, size.height);
  app.viewport_rect = rect;
  // Written only when the interface changed one of them; a failed write has
  // shown its own box.
  (void)save_preferences(app.preferences, preference_values(*app.ui), app.dialogs);

  const auto prepare_start = LoopClock::now();
  render::frame_timing_begin(app.frame_timing);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
  glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  if (draw_viewport(app, output, rect, pixels_per_point)) loop.request_redraw(app.window->id());
  const auto prepare_end = LoopClock::now();
  app.gui_integration->paint(ImGui::GetDrawData());
  render::frame_timing_end(app.frame_timing);
  const auto submit_start = LoopClock::now();
  app.window->swap_buffers();
  app.frame_fence.place();
  if (app.renderer) {
    render::finish_path_preview_submit(*app.renderer);
    // The path preview's progress for the interface's readout.
    const render::PathPreviewProgress progress = render::path_preview_progress(*app.renderer);
    ui::set_path_preview_progress(app.ui->view,
                                  ui::PathPreviewProgress{progress.completed, progress.target,
                                                          static_cast<ui::PathPreviewStatus>(progress.status)});
  }
  render::frame_timing_read_back(app.frame_timing);
  record_timings(app, frame_start, prepare_start, prepare_end, submit_start);
}

// The GL error flags the frame left: whether GL ran out of memory, or the
// first other error, which ends the loop.
std::expected<bool, std::string> take_frame_gl_errors() {
  const GlFrameErrors gl_errors = take_gl_errors([] { return static_cast<unsigned>(glGetError()); });
  if (gl_errors.other) {
    char text[32];
    std::snprintf(text, sizeof(text), "OpenGL error 0x%04X", *gl_errors.other);
    return std::unexpected(std::string(text));
  }
  return gl_errors.out_of_memory;
}

// An OpenGL error other than running out of memory ends the loop; running
// out drops the scene's buffers and goes on.
std::expected<void, std::string> handle_gl_errors(App& app, platform::EventLoop& loop) {
  const std::expected<bool, std::string> out_of_memory = take_frame_gl_errors();
  if (!out_of_memory) return std::unexpected(out_of_memory.error());
  if (*out_of_memory) {
    std::fprintf(stderr, "OpenGL is out of memory: the scene's buffers were dropped\n");
    std::fflush(stderr);
    recover_from_out_of_memory(app, loop);
  }
  return {};
}

// The window's title and the project's view state follow the frame, and
// the next frame is set for what still moves.
void schedule_next_frame(App& app, LoopClock::time_point now) {
  ui::UiState& state = *app.ui;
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

  // The view state is part of the project file: a change marks it edited.
  if (EditorState view = snapshot_editor_state(app); !(view == app.open_document.editor_state)) {
    app.open_document.editor_state = std::move(view);
    app.open_document.title_revision.reset();
  }
  // The title never waits for a hash: a model still changing keeps the title
  // as it is, a rested one is hashed on a helper thread, and a frame comes
  // back to look.
  if (const auto wait = schedule_title_hash(app.open_document, state.document(), app.title_hash, now)) {
    repaint_delay = std::min(repaint_delay, std::max(*wait, FrameClock::duration(kFrameInterval)));
  } else if (std::string title = window_title(app.open_document, state.document()); title != app.shown_title) {
    app.window->set_title(title);
    app.shown_title = std::move(title);
  }
  // A long edit's progress moves and its result is taken by a later frame.
  if (ui::long_edit_running(state) || app.close_after_long_edit) {
    repaint_delay = std::min(repaint_delay, FrameClock::duration(kLongEditPoll));
  }

  const bool keep_drawing = !app.pending_gui_events.empty() || (app.renderer && render::needs_redraw(*app.renderer));
  app.redraw_deadline = next_redraw_deadline(now, repaint_delay, keep_drawing);
}

// What the shell was asked to do outside the document, and the answer to
// the close box.
void finish_frame_requests(App& app, platform::EventLoop& loop, const LibraryServices& library_services,
                           CloseChoice close) {
  carry_out_shell_requests(app, loop, library_services);
  if (poll_path_render(app.path_render, *app.ui, *app.gui.context)) loop.request_redraw(app.window->id());
  switch (close) {
    case CloseChoice::discard: loop.exit(); break;
    case CloseChoice::save:
      settle_title_hash(app.open_document, app.ui->document(), app.title_hash);
      if (save_project(app.open_document, app.ui->document(), false, app.dialogs)) loop.exit();
      break;
    case CloseChoice::none: break;
  }
}

std::expected<void, std::string> draw_frame(App& app, platform::EventLoop& loop, LoopClock::time_point now) {
  const platform::PixelSize size = app.window->drawable_size();
  if (!frame_due(app, size, now)) return {};
  const auto frame_start = LoopClock::now();
  const LibraryServices library_services = app_library_services(app);
  const InterfacePass pass = run_interface_pass(app, loop, library_services);
  draw_and_present(app, loop, pass.output, size, frame_start);
  if (auto checked = handle_gl_errors(app, loop); !checked) return checked;
  schedule_next_frame(app, now);
  ++app.frames_drawn;
  finish_frame_requests(app, loop, library_services, pass.close);
  return {};
}

// A frame that ran out of memory: the interface's half-built frame is closed
// and the renderer recovers as from the GL's running out.
void recover_from_frame_out_of_memory(App& app, platform::EventLoop& loop) {
  if (ImGui::GetCurrentContext() != nullptr && ImGui::GetCurrentContext()->WithinFrameScope) {
    ImGui::ErrorCheckEndFrameRecover(nullptr);
    ImGui::EndFrame();
  }
  recover_from_out_of_memory(app, loop);
}

}  // namespace

std::expected<void, std::string> redraw_frame(App& app, platform::EventLoop& loop, LoopClock::time_point now) {
  try {
    return draw_frame(app, loop, now);
  } catch (const std::bad_alloc&) {
    recover_from_frame_out_of_memory(app, loop);
    // GL storage that was refused left its flag: that is the failure just
    // recovered from, not another.
    if (auto taken = take_frame_gl_errors(); !taken) return std::unexpected(taken.error());
    return {};
  }
}

}  // namespace rulka::app
