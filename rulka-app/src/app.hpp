#pragma once
// The application state: the window with its GL context, the GUI, the open
// project with its bookkeeping, the preferences, and the little state that
// joins window events to frames. Built once the window exists and owned by
// the event-loop handler until the loop ends.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "documents.hpp"
#include "frame_input.hpp"
#include "library_host.hpp"
#include "path_render_host.hpp"
#include "preferences_file.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/platform/dialogs.hpp"
#include "rulka/platform/gui_input.hpp"
#include "rulka/platform/gui_integration.hpp"
#include "rulka/platform/window.hpp"
#include "rulka/render/frame/frame_timing.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "scene_read.hpp"
#include "title_hash.hpp"

struct ImGuiContext;
struct __GLsync;

namespace rulka::app {

using platform::LoopClock;

// Frames are at least this far apart; while something moves, the next one is
// due this long after the last.
inline constexpr std::chrono::milliseconds kFrameInterval{16};

// Input changes what ImGui shows over the next frames (hover, press and
// release states settle one frame late), so after each input event this many
// frames follow at the frame interval before the loop goes back to sleep.
inline constexpr int kFramesAfterInput = 3;

// Destroys the ImGui context it holds.
struct GuiContext {
  ImGuiContext* context = nullptr;
  GuiContext() = default;
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;
  ~GuiContext();
};

// The fence of the last drawn frame: while the GPU has not passed it, the
// queue is busy and the next frame waits. Deletes the fence it holds.
struct FrameFence {
  __GLsync* sync = nullptr;
  FrameFence() = default;
  FrameFence(const FrameFence&) = delete;
  FrameFence& operator=(const FrameFence&) = delete;
  ~FrameFence();
  // True when there is no fence or the GPU has passed it (never waits).
  bool passed() const;
  // Replaces the fence by one after the commands issued so far.
  void place();
};

// The answer of the close confirmation, for the frame to act on.
enum class CloseChoice : std::uint8_t { discard = 0, save = 1, none = 2 };

struct App {
  // Declared in creation order: members are destroyed in reverse, so the GUI
  // back ends go before the GUI context and both before the GL context.
  std::unique_ptr<platform::Window> window;
  GuiContext gui;
  ui::UiFonts fonts;
  std::unique_ptr<platform::GuiIntegration> gui_integration;
  platform::Dialogs dialogs;
  // GL objects: made after the context and released before it.
  std::optional<render::ViewportRenderer> renderer;
  render::FrameTiming frame_timing;
  FrameFence frame_fence;

  OpenDocument open_document;
  std::unique_ptr<ui::UiState> ui;  // the interface state; owns the editor document
  Preferences preferences;

  std::optional<LoopClock::time_point> redraw_deadline;  // when the next frame is due
  std::optional<LoopClock::time_point> last_frame_start;
  std::optional<platform::PixelSize> pending_resize;  // physical pixels, applied by the next frame
  std::deque<platform::GuiEvent> pending_gui_events;  // arrived, for later frames
  std::optional<PixelRect> viewport_rect;             // physical pixels, of the previous frame
  SceneSyncCache scene_sync;
  std::uint64_t preview_generation = 0;  // raised each time a new timeline pose is read
  FrameStatistics frame_statistics;
  std::uint16_t modifiers = 0;  // platform::kMod* bits
  float pan_accumulator[2] = {0.0f, 0.0f};
  float zoom_accumulator = 0.0f;
  bool occluded = false;
  int frames_to_settle = 0;
  // Frames drawn whole since the window opened.
  std::uint64_t frames_drawn = 0;
  std::string shown_title;  // the window's title, set only when it changes
  // A close or quit asked for while a long edit ran: the edit is cancelled,
  // and the usual question follows once it has stopped.
  std::optional<FileCommand> close_after_long_edit;
  // Last, so they go first: dropping them cancels and joins the library
  // worker, the path render job, the title's hash and the scene's reading
  // (which read the document `ui` owns).
  std::optional<LibraryWorkerLink> library_link;
  PathRenderHost path_render;
  ProjectHashJob title_hash;
  SceneRead scene_read;
};

// Builds the application state around a just-created window, taking over the
// project that main opened. The error text follows "Could not initialize the
// Rulka GPU: ".
[[nodiscard]] std::expected<std::unique_ptr<App>, std::string> create_app(OpenDocument record, ProjectModel project,
                                                                          std::unique_ptr<platform::Window> window);

// Makes a newly opened or created project the current one. When memory
// runs out on the way, an empty untitled project takes its place and the
// error box says why.
void apply_loaded_document(App& app, OpenDocument record, ProjectModel project);

// The six preferences as the interface holds them, and back.
PreferenceValues preference_values(const ui::UiState& ui);
void apply_preference_values(ui::UiState& ui, const PreferenceValues& values);

// The file-command host over the App; `exit` ends the loop.
FileCommandHost file_command_host(App& app, std::function<void()> exit);

// Carries out one file command, then hands the interface the recent list
// and whether the project has a file.
void run_file_command(App& app, const FileCommand& command, std::function<void()> exit);

// The close confirmation, inside the GUI pass: a modal with Save, Don't
// Save and Cancel while the record asks for it.
CloseChoice show_close_confirmation(OpenDocument& record);

// The view state as the frame leaves it: the document's selection and tool,
// the renderer's orbit camera and the grid.
EditorState snapshot_editor_state(const App& app);

// One frame, on a redraw request. The error text follows "Rulka frame failed: ".
// GL running out of memory is no failure: the scene's buffers are dropped
// (the viewport stays empty until the scene changes), the status line says
// so and the document is kept.
[[nodiscard]] std::expected<void, std::string> redraw_frame(App& app, platform::EventLoop& loop,
                                                            LoopClock::time_point now);

}  // namespace rulka::app
