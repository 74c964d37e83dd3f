/*
 * Creates an OpenGL 4.5 core context through EGL without a window or surface and leaves it current
 * on the calling thread. Each requirement is checked in turn, and the first one missing ends
 * create with a message that names it. Handles are stored in the object as soon as they are valid,
 * so its destructor also cleans up after a creation that stopped halfway. There is no default
 * framebuffer, so drawing needs a framebuffer object.
 */
#include "rulka/platform/offscreen_gl.hpp"

#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <string_view>

namespace rulka::platform {
namespace {

// Compares whole space-separated names, because a plain substring search would find "a_b" inside
// "a_bc". A null list, which eglQueryString returns on failure, has no extensions.
bool has_extension(const char* list, std::string_view name) {
  if (list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto end = rest.find(' ');
    if (rest.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// eglGetError reports the latest EGL call on this thread and resets the code, so this must run
// before any other EGL call follows the failed one.
std::string egl_failure(std::string_view what) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

std::expected<std::unique_ptr<OffscreenGlContext>, std::string> OffscreenGlContext::create(bool debug) {
  // Without libEGL epoxy would abort the process; say what is missing instead.
  if (dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL) == nullptr) {
    const char* reason = dlerror();
    return std::unexpected(std::string("no EGL library: libEGL.so.1 cannot be loaded (") +
                           (reason != nullptr ? reason : "unknown reason") +
                           "); install libegl1-mesa-dev and libgl1-mesa-dri");
  }
  // Client extensions belong to no display and can be asked for before one exists; they decide
  // whether the surfaceless platform may be requested at all.
  const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client_extensions, "EGL_EXT_platform_base") ||
      !has_extension(client_extensions, "EGL_MESA_platform_surfaceless")) {
    return std::unexpected(
        "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); install Mesa's EGL "
        "(libegl1-mesa-dev, libgl1-mesa-dri)");
  }

  std::unique_ptr<OffscreenGlContext> gl(new OffscreenGlContext());
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return std::unexpected(egl_failure("eglGetPlatformDisplayEXT(surfaceless)"));
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(display, &major, &minor) == EGL_FALSE) {
    return std::unexpected(egl_failure("eglInitialize on the surfaceless platform"));
  }
  // Stored only once initialised: while display_ is null the destructor does nothing.
  gl->display_ = display;

  const char* display_extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!has_extension(display_extensions, "EGL_KHR_surfaceless_context")) {
    return std::unexpected("EGL cannot make a context current without a surface (EGL_KHR_surfaceless_context)");
  }
  if (major < 1 || (major == 1 && minor < 5)) {
    return std::unexpected("EGL " + std::to_string(major) + "." + std::to_string(minor) + " is too old; 1.5 is needed");
  }
  if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) return std::unexpected(egl_failure("eglBindAPI(OpenGL)"));

  EGLConfig config = nullptr;  // EGL_NO_CONFIG_KHR
  // With this extension a context needs no configuration and config stays null; otherwise the
  // first one that can render desktop OpenGL is taken.
  if (!has_extension(display_extensions, "EGL_KHR_no_config_context")) {
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLint count = 0;
    if (eglChooseConfig(display, wanted, &config, 1, &count) == EGL_FALSE || count < 1) {
      return std::unexpected("EGL offers no configuration for desktop OpenGL");
    }
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_CONTEXT_OPENGL_DEBUG,
                               debug ? EGL_TRUE : EGL_FALSE,
                               EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return std::unexpected(egl_failure("creating an OpenGL 4.5 core context"));
  gl->context_ = context;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_FALSE) {
    return std::unexpected(egl_failure("eglMakeCurrent without a surface"));
  }
  // epoxy asks the current context, so this check has to follow eglMakeCurrent. It encodes 4.5 as
  // 45, hence the division and remainder by 10 in the message.
  if (epoxy_gl_version() < 45) {
    return std::unexpected("the context offers OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
                           std::to_string(epoxy_gl_version() % 10) + ", not 4.5");
  }
  return gl;
}

OffscreenGlContext::~OffscreenGlContext() {
  if (display_ == nullptr) return;
  if (context_ != nullptr) {
    // EGL only marks a context for deletion while it is current, so it is released first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // The display stays initialised: terminating it unloads Mesa's driver,
  // whose few allocations left at exit then show up as untraceable leaks.
  eglReleaseThread();
}

}  // namespace rulka::platform
