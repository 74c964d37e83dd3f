#include "rulka/platform/window.hpp"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace rulka::platform {
namespace {

std::string sdl_error(std::string_view what) {
  const char* text = SDL_GetError();
  std::string message(what);
  if (text != nullptr && *text != '\0') message.append(": ").append(text);
  return message;
}

// Keeps every library loaded so far in memory for the rest of the process.
// Destroying the last GL window unloads the GL driver, and the driver's
// own bookkeeping then reads as leaks from a vanished library; pinned, it
// stays reachable and its code stays nameable.
void pin_loaded_libraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          (void)dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Left to itself, SDL falls back to its offscreen driver when no display is
// reachable, and the program would run on with a window nobody can see. So
// unless SDL_VIDEODRIVER names a driver, only a desktop display is accepted:
// X11 when DISPLAY is set, Wayland when WAYLAND_DISPLAY is.
std::expected<void, std::string> desktop_video_drivers() {
  const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // also reads the environment
  if (chosen != nullptr && *chosen != '\0') return {};
  std::string drivers;
  if (is_set("DISPLAY")) drivers = "x11";
  if (is_set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty()) return std::unexpected("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return {};
}

int to_int(std::uint32_t value) { return static_cast<int>(std::min<std::uint32_t>(value, 1u << 20)); }

}  // namespace

std::expected<std::unique_ptr<Window>, std::string> Window::create(EventLoop& loop,
                                                                   const WindowAttributes& attributes) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    if (auto drivers = desktop_video_drivers(); !drivers) return std::unexpected(drivers.error());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::unexpected(std::string(SDL_GetError()));
  }
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The scene is drawn offscreen; the window's own buffer only takes the GUI.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (attributes.resizable) flags |= SDL_WINDOW_RESIZABLE;
  std::unique_ptr<Window> window(new Window());
  window->window_ = SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     to_int(attributes.size.width), to_int(attributes.size.height), flags);
  if (window->window_ == nullptr) return std::unexpected(std::string(SDL_GetError()));
  SDL_SetWindowMinimumSize(window->window_, to_int(attributes.minimum_size.width),
                           to_int(attributes.minimum_size.height));
  window->gl_context_ = SDL_GL_CreateContext(window->window_);
  if (window->gl_context_ == nullptr) return std::unexpected(sdl_error("no OpenGL 4.5 core context"));
  if (SDL_GL_MakeCurrent(window->window_, window->gl_context_) != 0) {
    return std::unexpected(sdl_error("the OpenGL context cannot be made current"));
  }
  if (epoxy_gl_version() < 45 || !epoxy_is_desktop_gl()) {
    const int version = epoxy_gl_version();
    return std::unexpected("the OpenGL context is version " + std::to_string(version / 10) + "." +
                           std::to_string(version % 10) + (epoxy_is_desktop_gl() ? "" : " ES") + ", not 4.5 core");
  }
  // Vertical sync, adaptive where the driver has it.
  if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);

  window->id_ = SDL_GetWindowID(window->window_);
  window->loop_ = &loop;
  loop.windows_.push_back(window->id_);
  SDL_ShowWindow(window->window_);
  return window;
}

Window::~Window() {
  if (loop_ != nullptr) std::erase(loop_->windows_, id_);
  if (gl_context_ != nullptr) {
    pin_loaded_libraries();
    SDL_GL_DeleteContext(gl_context_);
  }
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

PixelSize Window::drawable_size() const {
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(window_, &width, &height);
  return {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
}

PixelSize Window::logical_size() const {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  return {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
}

void Window::set_title(std::string_view title) { SDL_SetWindowTitle(window_, std::string(title).c_str()); }

bool Window::set_icon(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
  if (rgba == nullptr || width == 0 || height == 0 || width > 4096 || height > 4096) return false;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba), static_cast<int>(width),
                                                            static_cast<int>(height), 32, static_cast<int>(width * 4),
                                                            SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return false;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
  return true;
}

void Window::swap_buffers() { SDL_GL_SwapWindow(window_); }

}  // namespace rulka::platform
