#include "rulka/platform/headless_gl.hpp"

#include <dlfcn.h>
#include <epoxy/egl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace rulka::platform {
namespace {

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

std::string egl_failure(std::string_view what) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

const char* debug_type_name(GLenum type) {
  switch (type) {
    case GL_DEBUG_TYPE_ERROR:
      return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR:
      return "deprecated behaviour";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR:
      return "undefined behaviour";
    case GL_DEBUG_TYPE_PORTABILITY:
      return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE:
      return "performance";
    default:
      return "other";
  }
}

}  // namespace

void HeadlessGl::on_debug_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                  const GLchar* message, const void* self) {
  // compile_program reports compiler errors itself, with the whole log.
  if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
  const bool fails =
      type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR || severity == GL_DEBUG_SEVERITY_HIGH;
  if (!fails) return;
  const std::string_view text =
      length >= 0 ? std::string_view(message, static_cast<std::size_t>(length)) : std::string_view(message);
  char code[16];
  std::snprintf(code, sizeof(code), "0x%X", id);
  std::string line = std::string("GL ") + debug_type_name(type) + " " + code + ": " + std::string(text);
  ADD_FAILURE() << line;
  const_cast<HeadlessGl*>(static_cast<const HeadlessGl*>(self))->errors_.push_back(std::move(line));
}

std::expected<std::unique_ptr<HeadlessGl>, std::string> HeadlessGl::create() {
  // Without libEGL epoxy would abort the process; say what is missing instead.
  if (dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL) == nullptr) {
    const char* reason = dlerror();
    return std::unexpected(std::string("no EGL library: libEGL.so.1 cannot be loaded (") +
                           (reason != nullptr ? reason : "unknown reason") +
                           "); install libegl1-mesa-dev and libgl1-mesa-dri");
  }
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // No llvmpipe worker threads: alive at exit, they crash LeakSanitizer's
  // final scan.
  setenv("LP_NUM_THREADS", "0", 0);

  const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client_extensions, "EGL_EXT_platform_base") ||
      !has_extension(client_extensions, "EGL_MESA_platform_surfaceless")) {
    return std::unexpected(
        "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); install Mesa's EGL "
        "(libegl1-mesa-dev, libgl1-mesa-dri)");
  }

  std::unique_ptr<HeadlessGl> gl(new HeadlessGl());
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return std::unexpected(egl_failure("eglGetPlatformDisplayEXT(surfaceless)"));
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(display, &major, &minor) == EGL_FALSE) {
    return std::unexpected(egl_failure("eglInitialize on the surfaceless platform"));
  }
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
                               EGL_TRUE,
                               EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return std::unexpected(egl_failure("creating an OpenGL 4.5 core context"));
  gl->context_ = context;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_FALSE) {
    return std::unexpected(egl_failure("eglMakeCurrent without a surface"));
  }
  if (epoxy_gl_version() < 45) {
    return std::unexpected("the context offers OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
                           std::to_string(epoxy_gl_version() % 10) + ", not 4.5");
  }

  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  glDebugMessageCallback(&HeadlessGl::on_debug_message, gl.get());
  return gl;
}

HeadlessGl::~HeadlessGl() {
  if (display_ == nullptr) return;
  if (context_ != nullptr) {
    glDebugMessageCallback(nullptr, nullptr);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // The display stays initialised: terminating it unloads Mesa's driver,
  // whose few allocations left at exit then show up as untraceable leaks.
  eglReleaseThread();
}

std::string HeadlessGl::renderer() const {
  const GLubyte* name = glGetString(GL_RENDERER);
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

void HeadlessGlTest::SetUp() {
  auto created = HeadlessGl::create();
  ASSERT_TRUE(created.has_value()) << "no headless OpenGL 4.5 context: " << created.error();
  gl_ = std::move(*created);
}

void HeadlessGlTest::TearDown() { gl_.reset(); }

GlProgram::~GlProgram() {
  if (id_ != 0) glDeleteProgram(id_);
}

GlProgram& GlProgram::operator=(GlProgram&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) glDeleteProgram(id_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

namespace {

std::string shader_log(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  GLsizei written = 0;
  if (length > 0) glGetShaderInfoLog(shader, length, &written, log.data());
  log.resize(static_cast<std::size_t>(written));
  return log;
}

GLuint compile_shader(GLenum stage, std::string_view source) {
  const GLuint shader = glCreateShader(stage);
  const GLchar* text = source.data();
  const auto length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    ADD_FAILURE() << (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") << " shader does not compile:\n"
                  << shader_log(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GlProgram compile_program(std::string_view vertex_source, std::string_view fragment_source) {
  const GLuint vertex = compile_shader(GL_VERTEX_SHADER, vertex_source);
  const GLuint fragment = compile_shader(GL_FRAGMENT_SHADER, fragment_source);
  if (vertex == 0 || fragment == 0) {
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);
    return GlProgram();
  }
  GlProgram program(glCreateProgram());
  glAttachShader(program.id(), vertex);
  glAttachShader(program.id(), fragment);
  glLinkProgram(program.id());
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program.id(), GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    GLsizei written = 0;
    if (length > 0) glGetProgramInfoLog(program.id(), length, &written, log.data());
    log.resize(static_cast<std::size_t>(written));
    ADD_FAILURE() << "program does not link:\n" << log;
    return GlProgram();
  }
  return program;
}

OffscreenTarget::OffscreenTarget(int width, int height, GLenum color_format) : width_(width), height_(height) {
  glCreateTextures(GL_TEXTURE_2D, 1, &color_);
  glTextureStorage2D(color_, 1, color_format, width, height);
  glCreateFramebuffers(1, &framebuffer_);
  glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, color_, 0);
  const GLenum status = glCheckNamedFramebufferStatus(framebuffer_, GL_DRAW_FRAMEBUFFER);
  EXPECT_EQ(status, static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE)) << "offscreen framebuffer incomplete";
  bind();
}

OffscreenTarget::~OffscreenTarget() {
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteTextures(1, &color_);
}

void OffscreenTarget::bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
}

std::vector<std::uint8_t> OffscreenTarget::read_rgba8() const {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glNamedFramebufferReadBuffer(framebuffer_, GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

}  // namespace rulka::platform
