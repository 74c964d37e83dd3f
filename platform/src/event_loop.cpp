#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>
#include <utility>

#include "rulka/platform/close_requests.hpp"
#include "rulka/platform/gui_input.hpp"
#include "rulka/platform/wake.hpp"
#include "rulka/platform/window.hpp"
#include "sdl_modifiers.hpp"

namespace rulka::platform {
namespace {

std::atomic<bool> loop_created{false};
// The event type of redraw requests from other threads; 0 while no loop runs.
std::atomic<std::uint32_t> wake_event_type{0};
// The event type of close requests (termination signals).
std::atomic<std::uint32_t> close_event_type{0};

// Turns close requests into events. A signal may land on any thread, and
// the thread that waits for window events does not wake for it; this one
// waits on the close requests' pipe and posts an event, which does.
struct CloseWatcher {
  std::thread thread;
  int stop[2] = {-1, -1};

  void start() {
    const int requests = close_request_wakeup_fd(CloseRequestWaiter::event_loop);
    if (requests < 0 || pipe2(stop, O_CLOEXEC) != 0) return;
    thread = std::thread([requests, stop_read = stop[0]] {
      for (;;) {
        pollfd fds[2] = {{requests, POLLIN, 0}, {stop_read, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        drain_close_request_wakeups(CloseRequestWaiter::event_loop);
        SDL_Event event{};
        event.type = close_event_type.load();
        if (event.type != 0) (void)SDL_PushEvent(&event);
      }
    });
  }

  void finish() {
    if (!thread.joinable()) return;
    const char byte = 1;
    (void)!write(stop[1], &byte, 1);
    thread.join();
    close(stop[0]);
    close(stop[1]);
    stop[0] = stop[1] = -1;
  }
};
CloseWatcher close_watcher;

// The window an SDL event belongs to; 0 for events of no window.
WindowId window_of(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: return e.tfinger.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: return e.drop.windowID;
    default: return 0;
  }
}

PixelSize drawable_size_of(WindowId id) {
  int width = 0;
  int height = 0;
  if (SDL_Window* window = SDL_GetWindowFromID(id)) SDL_GL_GetDrawableSize(window, &width, &height);
  return {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
}

}  // namespace

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
  if (loop_created.exchange(true)) return std::unexpected("an event loop already exists in this process");
  // Closing the last window is a close request for the handler to decide on,
  // not a quit; SDL_QUIT then only comes from termination signals.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Termination signals are ours (close_requests.hpp): SDL's handler would
  // only set a flag that a sleeping loop never looks at.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  install_close_request_handler();
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    loop_created = false;
    return std::unexpected(std::string(SDL_GetError()));
  }
  const Uint32 types = SDL_RegisterEvents(2);
  if (types != static_cast<Uint32>(-1)) {
    wake_event_type = types;
    close_event_type = types + 1;
  }
  close_watcher.start();
  return std::unique_ptr<EventLoop>(new EventLoop());
}

void request_redraw_from_any_thread(WindowId window) {
  const std::uint32_t type = wake_event_type.load();
  if (type == 0) return;
  SDL_Event event{};
  event.type = type;
  event.user.windowID = window;
  (void)SDL_PushEvent(&event);
}

EventLoop::~EventLoop() {
  close_watcher.finish();
  close_event_type = 0;
  wake_event_type = 0;
  SDL_Quit();
  loop_created = false;
}

void EventLoop::set_wait() { deadline_.reset(); }

void EventLoop::set_wait_until(LoopClock::time_point t) { deadline_ = t; }

void EventLoop::request_redraw(WindowId window) {
  if (std::find(redraws_.begin(), redraws_.end(), window) == redraws_.end()) redraws_.push_back(window);
}

bool EventLoop::redraw_pending(WindowId window) const {
  return std::find(redraws_.begin(), redraws_.end(), window) != redraws_.end();
}

void EventLoop::dispatch_native(const EventLoopHandler& handler, const void* native_event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(native_event);
  if (e.type != 0 && e.type == wake_event_type.load()) {
    request_redraw(e.user.windowID);
    return;
  }
  if (e.type != 0 && e.type == close_event_type.load()) {
    // Requests that came together are answered by one close; the dialogs
    // that follow (a save chosen in the question) stay up.
    if (!close_request_pending()) return;
    answer_close_requests();
    for (WindowId id : std::vector<WindowId>(windows_)) {
      WindowEvent close;
      close.kind = WindowEventKind::close_requested;
      close.window = id;
      handler.window_event(*this, close);
    }
    return;
  }
  if (e.type == SDL_QUIT) {
    for (WindowId id : std::vector<WindowId>(windows_)) {
      WindowEvent close;
      close.kind = WindowEventKind::close_requested;
      close.window = id;
      handler.window_event(*this, close);
    }
    return;
  }
  if (e.type == SDL_MULTIGESTURE) {
    // Touch gestures name no window: they belong to the one window.
    if (windows_.empty()) return;
    WindowEvent pinch;
    pinch.kind = WindowEventKind::pinch;
    pinch.window = windows_.front();
    pinch.pinch_delta = e.mgesture.dDist;
    handler.window_event(*this, pinch);
    return;
  }
  const WindowId id = window_of(e);
  if (id == 0) return;  // device and system events: nothing here uses them
  WindowEvent event;
  event.window = id;
  event.native = &e;
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
    const std::uint16_t held = modifier_bits(SDL_GetModState());
    if (held != modifiers_) {
      modifiers_ = held;
      WindowEvent changed = event;
      changed.kind = WindowEventKind::modifiers_changed;
      changed.modifiers = held;
      // The key itself follows with the SDL event; the GUI reads keys from
      // that, and must see each once.
      changed.native = nullptr;
      handler.window_event(*this, changed);
    }
  }
  if (e.type == SDL_MOUSEWHEEL) {
    event.kind = WindowEventKind::mouse_wheel;
    const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    event.wheel_x = e.wheel.preciseX * flip;
    event.wheel_y = e.wheel.preciseY * flip;
  }
  if (e.type == SDL_WINDOWEVENT) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        event.kind = WindowEventKind::resized;
        event.size = drawable_size_of(id);
        break;
      case SDL_WINDOWEVENT_CLOSE: event.kind = WindowEventKind::close_requested; break;
      case SDL_WINDOWEVENT_HIDDEN:
      case SDL_WINDOWEVENT_MINIMIZED:
        event.kind = WindowEventKind::occluded;
        event.occluded = true;
        break;
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
        event.kind = WindowEventKind::occluded;
        event.occluded = false;
        break;
      case SDL_WINDOWEVENT_EXPOSED: request_redraw(id); break;
      default: break;
    }
  }
  handler.window_event(*this, event);
}

std::expected<void, std::string> EventLoop::run(const EventLoopHandler& handler) {
  handler.resumed(*this);
  while (!exiting_) {
    SDL_Event e;
    int got = 0;
    if (!redraws_.empty()) {
      got = SDL_PollEvent(&e);
    } else if (!deadline_) {
      got = SDL_WaitEvent(&e);
      if (got == 0) return std::unexpected(std::string(SDL_GetError()));
    } else {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - LoopClock::now()).count();
      got = SDL_WaitEventTimeout(&e, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    }
    while (got != 0 && !exiting_) {
      dispatch_native(handler, &e);
      got = SDL_PollEvent(&e);
    }
    for (WindowId id : take_redraw_requests()) {
      if (exiting_) break;
      WindowEvent redraw;
      redraw.kind = WindowEventKind::redraw_requested;
      redraw.window = id;
      handler.window_event(*this, redraw);
    }
    if (!exiting_) handler.about_to_wait(*this);
  }
  return {};
}

}  // namespace rulka::platform
