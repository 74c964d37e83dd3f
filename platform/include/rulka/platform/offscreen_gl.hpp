#pragma once
// An OpenGL 4.5 core context without a window, on Mesa's surfaceless EGL
// platform, current on the thread that made it: for the tests and for work
// that renders off the window's thread.
#include <expected>
#include <memory>
#include <string>

namespace rulka::platform {

class OffscreenGlContext {
 public:
  // `debug` asks for a debug context. The error says what is missing.
  static std::expected<std::unique_ptr<OffscreenGlContext>, std::string> create(bool debug);
  ~OffscreenGlContext();
  OffscreenGlContext(const OffscreenGlContext&) = delete;
  OffscreenGlContext& operator=(const OffscreenGlContext&) = delete;

 private:
  OffscreenGlContext() = default;
  void* display_ = nullptr;  // EGLDisplay
  void* context_ = nullptr;  // EGLContext
};

}  // namespace rulka::platform
