#pragma once
// The window and event-loop layer: one desktop window with an OpenGL 4.5
// core context, and an event loop that sleeps until an event or a deadline.
// SDL2 does the work; nothing of it shows through this header.
//
// The loop calls its handler on the main thread, in this order:
//   resumed           once, before the first wait: create the window here
//   window_event      for each event of a window, then once per pending
//                     redraw request (kind redraw_requested)
//   about_to_wait     when the queue is drained, before the loop sleeps
// The handler steers the sleep with set_wait / set_wait_until, asks for
// frames with request_redraw and ends the loop with exit.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SDL_Window;

namespace rulka::platform {

using WindowId = std::uint32_t;
using LoopClock = std::chrono::steady_clock;

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct WindowAttributes {
  std::string title;
  PixelSize size{1440, 900};         // logical pixels
  PixelSize minimum_size{900, 600};  // logical pixels
  bool resizable = true;
};

enum class WindowEventKind {
  resized,            // `size` holds the new drawable size in physical pixels
  close_requested,    // the close button, or a termination signal to the process
  occluded,           // `occluded` says whether the window is now hidden
  redraw_requested,   // a frame is due
  modifiers_changed,  // `modifiers` holds the keys now held (kMod* bits of gui_input.hpp)
  mouse_wheel,        // `wheel_x`, `wheel_y`: notches (lines), positive up and right
  pinch,              // `pinch_delta`: change of the pinch distance
  other,              // input and everything else: for the GUI integration
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::other;
  WindowId window = 0;
  PixelSize size;
  bool occluded = false;
  std::uint16_t modifiers = 0;
  float wheel_x = 0.0f;
  float wheel_y = 0.0f;
  double pinch_delta = 0.0;
  // The SDL_Event behind it, valid during the callback only; null for
  // redraw requests. Only the GUI integration reads it.
  const void* native = nullptr;
};

class EventLoop;

struct EventLoopHandler {
  std::function<void(EventLoop&)> resumed;
  std::function<void(EventLoop&, const WindowEvent&)> window_event;
  std::function<void(EventLoop&)> about_to_wait;
};

class EventLoop {
 public:
  // One loop at a time: creating a second while one exists is an error.
  // Windows must be destroyed before their loop.
  static std::expected<std::unique_ptr<EventLoop>, std::string> create();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs until exit() is called. The error is a failure of the event source.
  std::expected<void, std::string> run(const EventLoopHandler& handler);

  void set_wait();                               // sleep until the next event
  void set_wait_until(LoopClock::time_point t);  // ... or until t
  std::optional<LoopClock::time_point> wait_deadline() const { return deadline_; }
  void request_redraw(WindowId window);
  bool redraw_pending(WindowId window) const;
  // Empties the pending redraw requests; run() delivers them this way after
  // each batch of events.
  std::vector<WindowId> take_redraw_requests() { return std::exchange(redraws_, {}); }
  void exit() { exiting_ = true; }
  bool exiting() const { return exiting_; }

 private:
  EventLoop() = default;
  void dispatch_native(const EventLoopHandler& handler, const void* native_event);

  bool exiting_ = false;
  std::optional<LoopClock::time_point> deadline_;
  std::vector<WindowId> redraws_;
  std::vector<WindowId> windows_;
  std::uint16_t modifiers_ = 0;
  friend class Window;
};

// A top-level window with its OpenGL context (current on the main thread
// while the window exists). Created from resumed().
class Window {
 public:
  static std::expected<std::unique_ptr<Window>, std::string> create(EventLoop& loop,
                                                                    const WindowAttributes& attributes);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowId id() const { return id_; }
  PixelSize drawable_size() const;  // physical pixels
  PixelSize logical_size() const;
  void set_title(std::string_view title);
  // RGBA8 pixels, rows top to bottom; false when the layer refuses them.
  bool set_icon(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height);
  // Shows the frame drawn into the default framebuffer.
  void swap_buffers();

  SDL_Window* native_window() const { return window_; }
  void* native_gl_context() const { return gl_context_; }

 private:
  Window() = default;
  EventLoop* loop_ = nullptr;
  SDL_Window* window_ = nullptr;
  void* gl_context_ = nullptr;  // SDL_GLContext
  WindowId id_ = 0;
};

}  // namespace rulka::platform
