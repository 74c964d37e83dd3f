#pragma once
// Test harness: an OpenGL 4.5 core context that needs no display. It is made
// through EGL on Mesa's surfaceless platform (EGL_PLATFORM_SURFACELESS_MESA)
// and reached through libepoxy, so render tests run on a headless machine
// with Mesa's software rasteriser. The GL debug output is on and synchronous:
// every message of type error (or of high severity) fails the running
// GoogleTest test at the call that caused it.
//
// Render tests derive their fixture from HeadlessGlTest, draw into an
// OffscreenTarget and read the pixels back:
//
//   class MyRenderTest : public rulka::platform::HeadlessGlTest {};
//   TEST_F(MyRenderTest, Draws) {
//     OffscreenTarget target(64, 64);
//     ... draw ...
//     std::vector<std::uint8_t> rgba = target.read_rgba8();
//   }
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/platform/offscreen_gl.hpp"

namespace rulka::platform {

class HeadlessGl {
 public:
  // Creates the context and makes it current on the calling thread. Unless
  // LIBGL_ALWAYS_SOFTWARE is already set, Mesa is asked for its software
  // rasteriser so that pixels agree across machines. The error text says what
  // is missing (no libEGL, no surfaceless platform, no 4.5 core context...).
  static std::expected<std::unique_ptr<HeadlessGl>, std::string> create();
  ~HeadlessGl();
  HeadlessGl(const HeadlessGl&) = delete;
  HeadlessGl& operator=(const HeadlessGl&) = delete;

  // The driver's error messages so far; each one has also failed the test
  // that was running when it arrived.
  const std::vector<std::string>& errors() const { return errors_; }
  // GL_RENDERER, for test output.
  std::string renderer() const;

 private:
  HeadlessGl() = default;
  static void on_debug_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                               const GLchar* message, const void* self);

  std::unique_ptr<OffscreenGlContext> context_;
  std::vector<std::string> errors_;
};

// Fixture: a fresh context per test; a machine without a usable EGL device
// fails the test in SetUp with the reason.
class HeadlessGlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  HeadlessGl& gl() { return *gl_; }

 private:
  std::unique_ptr<HeadlessGl> gl_;
};

// A GL object name with its deleter, so a failing assertion leaks nothing.
class GlProgram {
 public:
  GlProgram() = default;
  explicit GlProgram(GLuint id) : id_(id) {}
  ~GlProgram();
  GlProgram(GlProgram&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  GlProgram& operator=(GlProgram&& other) noexcept;
  GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  GLuint id_ = 0;
};

// Compiles and links a vertex and a fragment shader (GLSL source with its
// #version line). On failure the test fails with the compiler's log and the
// result is empty.
GlProgram compile_program(std::string_view vertex_source, std::string_view fragment_source);

// A framebuffer with one colour texture (GL_RGBA8 unless told otherwise),
// bound for drawing with a viewport covering it.
class OffscreenTarget {
 public:
  OffscreenTarget(int width, int height, GLenum color_format = GL_RGBA8);
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  void bind() const;
  // Every pixel as RGBA bytes, rows from the bottom (GL's order).
  std::vector<std::uint8_t> read_rgba8() const;

  int width() const { return width_; }
  int height() const { return height_; }
  GLuint framebuffer() const { return framebuffer_; }
  GLuint color_texture() const { return color_; }

 private:
  int width_;
  int height_;
  GLuint framebuffer_ = 0;
  GLuint color_ = 0;
};

}  // namespace rulka::platform
