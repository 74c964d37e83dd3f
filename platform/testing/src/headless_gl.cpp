/*
 * Gives each test its own GL context, routes driver messages into GoogleTest failures, and
 * implements the shader and framebuffer helpers tests draw with. SetUp calls create, which makes
 * the context and then registers on_debug_message with the new HeadlessGl as its user pointer, so
 * a bad GL call reaches errors_ through that pointer. compile_program, GlProgram and
 * OffscreenTarget act on the current context: they need a successful SetUp and must be gone before
 * TearDown drops it, as locals of a test body are.
 */
#include "rulka/platform/headless_gl.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace rulka::platform {
namespace {

const char* debug_type_name(GLenum type) {
  switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behaviour";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
    case GL_DEBUG_TYPE_PORTABILITY: return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
    default: return "other";
  }
}

}  // namespace

void HeadlessGl::on_debug_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                  const GLchar* message, const void* self) {
  // compile_program reports compiler errors itself, with the whole log.
  if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
  // Undefined behaviour fails at whatever severity; a deprecation, portability or performance note
  // fails only at high severity.
  const bool fails =
      type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR || severity == GL_DEBUG_SEVERITY_HIGH;
  if (!fails) return;
  const std::string_view text =
      length >= 0 ? std::string_view(message, static_cast<std::size_t>(length)) : std::string_view(message);
  // An id takes at most eight hex digits, so with "0x" and the terminator 11 of the 16 bytes are
  // used.
  char code[16];
  std::snprintf(code, sizeof(code), "0x%X", id);
  std::string line = std::string("GL ") + debug_type_name(type) + " " + code + ": " + std::string(text);
  ADD_FAILURE() << line;
  // GL hands the user pointer back as const, but create registered a non-const object, so the cast
  // is legal. The push comes last because it moves line away.
  const_cast<HeadlessGl*>(static_cast<const HeadlessGl*>(self))->errors_.push_back(std::move(line));
}

std::expected<std::unique_ptr<HeadlessGl>, std::string> HeadlessGl::create() {
  // The variables must be set before the context is made, since Mesa reads them while starting its
  // driver. The final 0 keeps a value that is already in the environment.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // No llvmpipe worker threads: alive at exit, they crash LeakSanitizer's
  // final scan.
  setenv("LP_NUM_THREADS", "0", 0);
  auto context = OffscreenGlContext::create(true);
  if (!context) return std::unexpected(std::move(context.error()));
  std::unique_ptr<HeadlessGl> gl(new HeadlessGl());
  gl->context_ = std::move(*context);

  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous output runs the callback inside the offending call, on its thread, so the failure
  // lands in the right test and errors_ needs no lock.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  // Enables messages of low severity too, which GL leaves off by default; on_debug_message does
  // the filtering.
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  // The registered address is that of the heap object, so it stays valid when the unique_ptr moves
  // to the caller and on into the fixture.
  glDebugMessageCallback(&HeadlessGl::on_debug_message, gl.get());
  return gl;
}

// Members are destroyed in reverse order, errors_ before context_. Without detaching the callback
// first, a message sent while the context shuts down would be pushed into a dead vector.
HeadlessGl::~HeadlessGl() {
  if (context_ != nullptr) glDebugMessageCallback(nullptr, nullptr);
}

std::string HeadlessGl::renderer() const {
  const GLubyte* name = glGetString(GL_RENDERER);
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// A failed ASSERT_TRUE returns with gl_ still null. GoogleTest then skips the test body, so gl()
// is not dereferenced, but still runs TearDown, where resetting a null pointer does nothing.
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
  // Without this check a self-move would delete the program and then zero its id.
  if (this != &other) {
    if (id_ != 0) glDeleteProgram(id_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

namespace {

// GL's log length counts the terminator while written does not, so a 20-character log reports 21
// and the resize cuts the last byte. With no log, written stays 0 and the result is empty.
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
  // The length is passed explicitly because a string_view need not end in a null character.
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
  // Both stages are compiled before either result is checked, so one run reports the errors of
  // both.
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
  // An attached shader is only marked for deletion here and goes away with the program, so this
  // holds whether or not the link succeeded.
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
  // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
  // used in a constructor.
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
  // Rows must be packed tightly to fit the vector. With an alignment of 8 left by other code, a
  // row 3 pixels wide would take 16 bytes instead of 12 and the read would run past the end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glNamedFramebufferReadBuffer(framebuffer_, GL_COLOR_ATTACHMENT0);
  // Only the read binding changes, and it stays changed; the framebuffer bound for drawing is
  // untouched.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

}  // namespace rulka::platform
