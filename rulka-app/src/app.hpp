#pragma once
// The application state: the window with its GL context, the GUI and the
// little state that joins window events to frames. Built once the window
// exists and owned by the event-loop handler until the loop ends.
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "rulka/platform/gui_integration.hpp"
#include "rulka/platform/window.hpp"
#include "rulka/ui/fonts.hpp"

struct ImGuiContext;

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

struct App {
  // Declared in creation order: members are destroyed in reverse, so the GUI
  // back ends go before the GUI context and both before the GL context.
  std::unique_ptr<platform::Window> window;
  GuiContext gui;
  ui::UiFonts fonts;
  std::unique_ptr<platform::GuiIntegration> gui_integration;

  std::optional<LoopClock::time_point> redraw_deadline;  // when the next frame is due
  std::optional<LoopClock::time_point> last_frame_start;
  std::optional<platform::PixelSize> pending_resize;  // physical pixels, applied by the next frame
  bool occluded = false;
  int frames_to_settle = 0;
};

// Builds the application state around a just-created window. The error text
// follows "Could not initialize the Rulka GPU: ".
std::expected<std::unique_ptr<App>, std::string> create_app(std::unique_ptr<platform::Window> window);

// One frame, on a redraw request. The error text follows "Rulka frame failed: ".
std::expected<void, std::string> redraw_frame(App& app, LoopClock::time_point now);

}  // namespace rulka::app
