#include "rulka/platform/headless_gl.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace rulka::platform {
namespace RULKA_UNITY_ID {

class HeadlessGlHarness : public HeadlessGlTest {};

// A triangle with a right angle at the lower left corner of clip space,
// covering the target's lower-left half; it is drawn red on blue.
constexpr const char* kTriangleVertex = R"(#version 450 core
const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0));
void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }
)";
constexpr const char* kTriangleFragment = R"(#version 450 core
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }
)";

using Rgba = std::array<std::uint8_t, 4>;

Rgba pixel_at(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

TEST_F(HeadlessGlHarness, GivesAnOpenGl45CoreContext) {
  EXPECT_GE(epoxy_gl_version(), 45);
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
  GLint flags = 0;
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  EXPECT_NE(flags & GL_CONTEXT_FLAG_DEBUG_BIT, 0);
  EXPECT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT));
  EXPECT_FALSE(gl().renderer().empty());
}

TEST_F(HeadlessGlHarness, DrawsATriangleIntoAnOffscreenFramebufferAndReadsItBack) {
  constexpr int kSize = 64;
  OffscreenTarget target(kSize, kSize);
  GlProgram program = compile_program(kTriangleVertex, kTriangleFragment);
  ASSERT_TRUE(program);
  GLuint vertex_array = 0;  // core profile draws need one, even without attributes
  glCreateVertexArrays(1, &vertex_array);

  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program.id());
  glBindVertexArray(vertex_array);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vertex_array);

  const std::vector<std::uint8_t> pixels = target.read_rgba8();
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kSize * kSize * 4));
  const Rgba red{255, 0, 0, 255};
  const Rgba blue{0, 0, 255, 255};
  // Rows count from the bottom: (x, y) with x + y < size lies inside.
  EXPECT_EQ(pixel_at(pixels, kSize, 2, 2), red);
  EXPECT_EQ(pixel_at(pixels, kSize, kSize - 4, 1), red);
  EXPECT_EQ(pixel_at(pixels, kSize, 1, kSize - 4), red);
  EXPECT_EQ(pixel_at(pixels, kSize, kSize - 2, kSize - 2), blue);
  EXPECT_EQ(pixel_at(pixels, kSize, kSize / 2 + 4, kSize / 2 + 4), blue);
  int red_pixels = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) red_pixels += pixel_at(pixels, kSize, x, y) == red ? 1 : 0;
  // Half the square, give or take the diagonal.
  EXPECT_NEAR(red_pixels, kSize * kSize / 2, kSize);
  EXPECT_TRUE(gl().errors().empty());
}

TEST_F(HeadlessGlHarness, AGlErrorFailsTheRunningTest) {
  // Binding a name that glGen*/glCreate* never returned is an error in the core profile.
  EXPECT_NONFATAL_FAILURE(glBindBuffer(GL_ARRAY_BUFFER, 987654), "GL error");
  ASSERT_EQ(gl().errors().size(), 1u);
  // A shader that does not compile fails the test with the compiler's log.
  EXPECT_NONFATAL_FAILURE(compile_program(kTriangleVertex, "#version 450 core\nvoid main() { oops; }\n"),
                          "fragment shader does not compile");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::platform
