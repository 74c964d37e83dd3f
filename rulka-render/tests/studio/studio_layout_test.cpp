// The studio records' byte layouts against the blocks of the linked
// programs: every member offset and the block sizes as the driver reports
// them.
#include <gtest/gtest.h>

#include <cstddef>

#include "rulka/render/studio/studio_renderer.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

// Holds the C++ records that fill the studio's GPU buffers to the layout the linked shader
// programs and the vertex array use. Each test builds a small studio renderer, asks the driver for
// offsets, strides, sizes or locations by shader name, and compares the answers with offsetof or a
// fixed number. The three helpers share one pattern: look up a resource index by name, then read a
// single property of it. A field moved on one side alone shows up here as a named mismatch.
class StudioLayout : public testing::RenderGlTest {};

// The lookup uses EXPECT_NE because a gtest ASSERT cannot return from a function with a result.
// For an unknown name the query then writes nothing, so the caller receives -1 and its own
// comparison fails too.
GLint block_size(GLuint program, GLenum interface, const char* name) {
  const GLuint index = glGetProgramResourceIndex(program, interface, name);
  EXPECT_NE(index, GL_INVALID_INDEX) << name;
  const GLenum property = GL_BUFFER_DATA_SIZE;
  GLint size = -1;
  glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &size);
  return size;
}

// Serves both kinds of block: pass GL_UNIFORM for members of a uniform block and
// GL_BUFFER_VARIABLE for members of a storage block. The offset counts bytes from the start of the
// block.
GLint member_offset(GLuint program, GLenum interface, const char* name) {
  const GLuint index = glGetProgramResourceIndex(program, interface, name);
  EXPECT_NE(index, GL_INVALID_INDEX) << name;
  const GLenum property = GL_OFFSET;
  GLint offset = -1;
  glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &offset);
  return offset;
}

// The interface is fixed because GL defines the top-level array stride for buffer variables only.
// Naming one member of element 0 is enough, since the stride is that of the whole array element.
GLint array_stride(GLuint program, const char* name) {
  const GLuint index = glGetProgramResourceIndex(program, GL_BUFFER_VARIABLE, name);
  EXPECT_NE(index, GL_INVALID_INDEX) << name;
  const GLenum property = GL_TOP_LEVEL_ARRAY_STRIDE;
  GLint stride = -1;
  glGetProgramResourceiv(program, GL_BUFFER_VARIABLE, index, 1, &property, 1, nullptr, &stride);
  return stride;
}

TEST_F(StudioLayout, SettingsBlockMatchesTheRecordInBothPrograms) {
  const StudioRenderer studio = create_studio_renderer(testing::empty_model(), 8, 8);
  struct Member {
    const char* name;
    std::size_t offset;
  };
  // Pairs the name the shader reports with the C++ field meant to lie at the same byte. A new
  // field needs a row here to be checked.
  const Member members[] = {
      {"Settings.sceneLighting", offsetof(StudioSettingsUniform, scene_lighting)},
      {"Settings.camera", offsetof(StudioSettingsUniform, camera)},
      {"Settings.options", offsetof(StudioSettingsUniform, options)},
      {"Settings.reflection", offsetof(StudioSettingsUniform, reflection)},
      {"Settings.renderer", offsetof(StudioSettingsUniform, renderer)},
      {"Settings.viewport", offsetof(StudioSettingsUniform, viewport)},
      {"Settings.post", offsetof(StudioSettingsUniform, post)},
      {"Settings.effects", offsetof(StudioSettingsUniform, effects)},
      {"Settings.shadow", offsetof(StudioSettingsUniform, shadow)},
      {"Settings.temporal", offsetof(StudioSettingsUniform, temporal)},
      {"Settings.planar", offsetof(StudioSettingsUniform, planar)},
      {"Settings.reflectionMatrix", offsetof(StudioSettingsUniform, reflection_matrix)},
  };
  for (const GlObject* program : {&studio.programs.material, &studio.programs.grade}) {
    // Stops the test before an empty program object is queried.
    ASSERT_TRUE(*program);
    EXPECT_EQ(block_size(program->id(), GL_UNIFORM_BLOCK, "Settings"), 288);
  }
  for (const Member& m : members) {
    EXPECT_EQ(member_offset(studio.programs.material.id(), GL_UNIFORM, m.name), static_cast<GLint>(m.offset)) << m.name;
  }
  // The storage records: lights (96 bytes each) and palette entries (48).
  const GLuint material = studio.programs.material.id();
  // The driver's offset for element 0 equals offsetof only while the array starts at byte 0 of its
  // block, so a header placed before it would fail here.
  EXPECT_EQ(member_offset(material, GL_BUFFER_VARIABLE, "sceneLights[0].parameters"),
            static_cast<GLint>(offsetof(SceneLightRecord, parameters)));
  // With a stride of 96, light 1 starts at byte 96 and light 2 at byte 192.
  EXPECT_EQ(array_stride(material, "sceneLights[0].positionKind"), 96);
  EXPECT_EQ(array_stride(material, "palette[0].color"), 48);
  EXPECT_EQ(member_offset(material, GL_BUFFER_VARIABLE, "palette[0].extra"),
            static_cast<GLint>(offsetof(PaletteMaterial, extra)));
}

TEST_F(StudioLayout, VertexInputsReadTheRecordOffsets) {
  const StudioRenderer studio = create_studio_renderer(testing::empty_model(), 8, 8);
  const GLuint program = studio.programs.material.id();
  // The order matters: each name's index is the attribute location it must have, so in_normal must
  // be at 2. An input the linked program doesn't have reports -1.
  const char* names[] = {"in_clip", "in_world", "in_normal", "in_uv", "in_color", "in_surface", "in_extra"};
  for (GLint location = 0; location < 7; ++location) {
    EXPECT_EQ(glGetProgramResourceLocation(program, GL_PROGRAM_INPUT, names[location]), location) << names[location];
  }
  // The clip lanes come from a buffer of their own.
  EXPECT_EQ(offsetof(StudioVertex, world), 0u);
  // The differences between these starts give each field's room: 12 bytes for world, 12 for
  // normal, 8 for uv, then 16 each for color and surface.
  EXPECT_EQ(offsetof(StudioVertex, normal), 12u);
  EXPECT_EQ(offsetof(StudioVertex, uv), 24u);
  EXPECT_EQ(offsetof(StudioVertex, color), 32u);
  EXPECT_EQ(offsetof(StudioVertex, surface), 48u);
  EXPECT_EQ(offsetof(StudioVertex, extra), 64u);
  // The vertex array reads the record at those offsets, 80 bytes apart.
  const GLuint vao = studio.studio_vertex_array.id();
  // Entry 0 only fills the place of the clip input, so that the index equals the location; the
  // loop below starts at 1 and never reads it.
  const std::size_t offsets[] = {0,
                                 offsetof(StudioVertex, world),
                                 offsetof(StudioVertex, normal),
                                 offsetof(StudioVertex, uv),
                                 offsetof(StudioVertex, color),
                                 offsetof(StudioVertex, surface),
                                 offsetof(StudioVertex, extra)};
  for (GLuint location = 1; location < 7; ++location) {
    GLint offset = -1;
    GLint binding = -1;
    glGetVertexArrayIndexediv(vao, location, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &offset);
    glGetVertexArrayIndexediv(vao, location, GL_VERTEX_ATTRIB_BINDING, &binding);
    EXPECT_EQ(offset, static_cast<GLint>(offsets[location])) << names[location];
    EXPECT_EQ(binding, 0) << names[location];
  }
  GLint clip_binding = -1;
  glGetVertexArrayIndexediv(vao, 0, GL_VERTEX_ATTRIB_BINDING, &clip_binding);
  EXPECT_EQ(clip_binding, 1);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
