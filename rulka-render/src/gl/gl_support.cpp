/*
 * Wraps the GL calls the renderer shares: object deletion, shader building, draw state and vertex
 * buffers. Shader entries are compiled from embedded source and linked into a program that a
 * GlPipeline carries with its fixed state; draw_range applies that state just before drawing.
 * Shader failures are printed and yield empty programs, while missing buffer storage throws
 * std::bad_alloc. Objects are mostly edited by name without binding them, but programs, fixed
 * state, viewport and scissor change the current context.
 */
#include "gl_support.hpp"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>

#include "rulka/render/gl/frame_memory.hpp"
#include "shader_sources.hpp"

namespace rulka::render {

// Clears the id before deleting, so a second call does nothing. The kind selects the delete
// function, since GL names of different kinds are separate and may share a number.
void GlObject::reset() {
  if (id_ == 0) return;
  const GLuint id = id_;
  id_ = 0;
  switch (kind_) {
    case GlObjectKind::buffer: glDeleteBuffers(1, &id); break;
    case GlObjectKind::texture: glDeleteTextures(1, &id); break;
    case GlObjectKind::framebuffer: glDeleteFramebuffers(1, &id); break;
    case GlObjectKind::vertex_array: glDeleteVertexArrays(1, &id); break;
    case GlObjectKind::program: glDeleteProgram(id); break;
    case GlObjectKind::query: glDeleteQueries(1, &id); break;
  }
}

namespace detail {
namespace {

std::string shader_log(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  GLsizei written = 0;
  if (length > 0) glGetShaderInfoLog(shader, length, &written, log.data());
  // The queried length counts the terminating null but the written count does not, so this trims
  // it.
  log.resize(static_cast<std::size_t>(written));
  return log;
}

// Compiles one entry of an embedded file and returns a shader the caller must delete, or 0 after
// printing the reason.
GLuint compile_entry(GLenum stage, std::string_view file, std::string_view entry, std::string_view defines) {
  const std::string_view body = shader_source(file);
  if (body.empty()) {
    std::fprintf(stderr, "Rulka shader %.*s is not embedded\n", static_cast<int>(file.size()), file.data());
    return 0;
  }
  // GLSL requires the version line first. The defines must end with a newline, because the entry
  // define follows directly; entry "vs_grid" gives "#define ENTRY_vs_grid". The #line directive
  // makes error positions count from the top of the embedded file.
  const std::string header =
      "#version 450 core\n" + std::string(defines) + "#define ENTRY_" + std::string(entry) + "\n#line 1\n";
  const GLchar* texts[2] = {header.data(), body.data()};
  // Explicit lengths are needed because a string_view need not end in a null.
  const GLint lengths[2] = {static_cast<GLint>(header.size()), static_cast<GLint>(body.size())};
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 2, texts, lengths);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    const std::string log = shader_log(shader);
    std::fprintf(stderr, "Rulka shader %.*s (%.*s) does not compile:\n%s\n", static_cast<int>(file.size()), file.data(),
                 static_cast<int>(entry.size()), entry.data(), log.c_str());
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

void set_label(GLenum identifier, unsigned id, std::string_view label) {
  // Id 0 means creation failed, and labelling it would raise a GL error.
  if (id != 0) glObjectLabel(identifier, id, static_cast<GLsizei>(label.size()), label.data());
}

void set_clamped_sampling(GLuint texture, GLint min_filter, GLint mag_filter, bool wrap_r) {
  glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, min_filter);
  glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, mag_filter);
  glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (wrap_r) glTextureParameteri(texture, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

void set_viewport_rect(const SurfaceTarget& target, const ViewportRect& rect) {
  const auto x = static_cast<GLint>(rect.x);
  // Computed in 64 bits so that a rectangle reaching below the target gives a negative y instead
  // of wrapping. With target height 1080, y 100 and height 200, the GL origin is 780.
  const auto y = static_cast<GLint>(static_cast<std::int64_t>(target.height) - rect.y - rect.height);
  const auto w = static_cast<GLsizei>(rect.width);
  const auto h = static_cast<GLsizei>(rect.height);
  glViewport(x, y, w, h);
  glDepthRangef(0.0f, 1.0f);
  // The scissor test stays enabled on return, so later clears are confined to this rectangle too.
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
}

namespace {

// Links compiled stages (all non-zero) into a program and frees the stages.
GlObject link_program(std::initializer_list<GLuint> stages, std::string_view label) {
  GlObject program(GlObjectKind::program, glCreateProgram());
  for (const GLuint stage : stages) glAttachShader(program.id(), stage);
  glLinkProgram(program.id());
  // Done whether or not linking succeeded, so the stages do not outlive this call. Deleting a
  // shader that is still attached would only mark it for deletion.
  for (const GLuint stage : stages) {
    glDetachShader(program.id(), stage);
    glDeleteShader(stage);
  }
  GLint ok = GL_FALSE;
  glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program.id(), GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    GLsizei written = 0;
    if (length > 0) glGetProgramInfoLog(program.id(), length, &written, log.data());
    log.resize(static_cast<std::size_t>(written));
    std::fprintf(stderr, "Rulka program %.*s does not link:\n%s\n", static_cast<int>(label.size()), label.data(),
                 log.c_str());
    return {};
  }
  set_label(GL_PROGRAM, program.id(), label);
  return program;
}

}  // namespace

GlObject build_program(std::string_view file, std::string_view vertex_entry, std::string_view fragment_entry,
                       std::string_view label, std::string_view defines) {
  // Both stages are compiled before either is checked, so one run reports the errors of both; a
  // stage that did compile is then freed.
  const GLuint vertex = compile_entry(GL_VERTEX_SHADER, file, vertex_entry, defines);
  const GLuint fragment = fragment_entry.empty() ? 0 : compile_entry(GL_FRAGMENT_SHADER, file, fragment_entry, defines);
  if (vertex == 0 || (!fragment_entry.empty() && fragment == 0)) {
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);
    return {};
  }
  if (fragment == 0) return link_program({vertex}, label);
  return link_program({vertex, fragment}, label);
}

GlObject build_compute_program(std::string_view file, std::string_view entry, std::string_view label) {
  const GLuint compute = compile_entry(GL_COMPUTE_SHADER, file, entry, {});
  if (compute == 0) return {};
  return link_program({compute}, label);
}

GlPipeline build_pipeline(const PipelineDescription& description) {
  GlPipeline pipeline;
  pipeline.program =
      build_program(description.file, description.vertex_entry, description.fragment_entry, description.label);
  pipeline.topology = description.topology;
  pipeline.depth_compare = description.depth_compare;
  pipeline.depth_write = description.depth_write;
  pipeline.depth_bias = description.depth_bias;
  pipeline.alpha_blend = description.alpha_blend;
  return pipeline;
}

// Sets both the on and off case of each option, so a draw does not inherit state from the one
// before it.
void apply_pipeline(const GlPipeline& pipeline) {
  glUseProgram(pipeline.program.id());
  // Stays enabled even for DepthCompare::always, because GL writes no depth while the test is off.
  glEnable(GL_DEPTH_TEST);
  switch (pipeline.depth_compare) {
    case DepthCompare::less: glDepthFunc(GL_LESS); break;
    case DepthCompare::less_equal: glDepthFunc(GL_LEQUAL); break;
    case DepthCompare::always: glDepthFunc(GL_ALWAYS); break;
  }
  glDepthMask(pipeline.depth_write ? GL_TRUE : GL_FALSE);
  if (pipeline.depth_bias) {
    // WebGPU's constant -2 and slope scale -1.
    glEnable(GL_POLYGON_OFFSET_FILL);
    // GL takes the slope factor first and the constant units second. Negative values pull filled
    // triangles towards the viewer; lines are not affected.
    glPolygonOffset(-1.0f, -2.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (pipeline.alpha_blend) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour uses ordinary alpha blending, while alpha itself accumulates coverage: 0.5 over 0.5
    // gives 0.5 + 0.5 * 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void draw_range(const GlPipeline& pipeline, std::uint32_t first, std::uint32_t count) {
  // Returns before touching any GL state, so an empty range or a program that failed to build is
  // harmless to the other draws.
  if (count == 0 || !pipeline.program) return;
  apply_pipeline(pipeline);
  glDrawArrays(pipeline.topology == Topology::lines ? GL_LINES : GL_TRIANGLES, static_cast<GLint>(first),
               static_cast<GLsizei>(count));
}

namespace {

// Offsets are in bytes within one vertex and must agree with stride_of: the overlay's last float
// starts at 24 and ends at its stride of 28. Locations must match the shader inputs.
void format_layout(GLuint vertex_array, VertexLayout layout) {
  const auto attribute = [&](GLuint location, GLint components, GLuint offset) {
    glEnableVertexArrayAttrib(vertex_array, location);
    glVertexArrayAttribFormat(vertex_array, location, components, GL_FLOAT, GL_FALSE, offset);
    glVertexArrayAttribBinding(vertex_array, location, 0);
  };
  switch (layout) {
    case VertexLayout::overlay:
      attribute(0, 3, 0);
      attribute(1, 3, 12);
      attribute(2, 1, 24);
      break;
    case VertexLayout::grid:
      attribute(0, 4, 0);
      attribute(1, 4, 16);
      break;
    case VertexLayout::studio:
      attribute(0, 3, 0);
      attribute(1, 3, 12);
      break;
  }
}

std::uint32_t stride_of(VertexLayout layout) {
  switch (layout) {
    case VertexLayout::overlay: return 28;
    case VertexLayout::grid: return 32;
    case VertexLayout::studio: return 24;
  }
  return 0;
}

}  // namespace

GlVertexStream create_vertex_stream(VertexLayout layout, std::uint64_t size_bytes, std::string_view label) {
  GlVertexStream stream;
  GLuint vertex_array = 0;
  glCreateVertexArrays(1, &vertex_array);
  stream.vertex_array = GlObject(GlObjectKind::vertex_array, vertex_array);
  // Must be set before replace_stream_buffer, which passes it to GL when attaching the buffer.
  stream.stride = stride_of(layout);
  format_layout(vertex_array, layout);
  replace_stream_buffer(stream, size_bytes, label);
  return stream;
}

void allocate_buffer_storage(GLuint buffer, std::uint64_t bytes, GLbitfield flags, const void* data) {
  // GL refuses empty storage.
  const std::uint64_t wanted = std::max<std::uint64_t>(bytes, 1);
  // gpu_storage_request may swap in an impossible size to exercise the failure path.
  glNamedBufferStorage(buffer, static_cast<GLsizeiptr>(gpu_storage_request(wanted)), data, flags);
  // A buffer the driver could not back keeps no size.
  GLint64 size = 0;
  glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &size);
  // Compared with the wanted size, not the requested one, so a simulated failure is caught as
  // well.
  if (size != static_cast<GLint64>(wanted)) throw std::bad_alloc();
}

void replace_stream_buffer(GlVertexStream& stream, std::uint64_t size_bytes, std::string_view label) {
  GLuint id = 0;
  glCreateBuffers(1, &id);
  // Takes ownership before the allocation, which may throw; the stream is not touched until that
  // has succeeded.
  GlObject buffer(GlObjectKind::buffer, id);
  allocate_buffer_storage(id, size_bytes, GL_DYNAMIC_STORAGE_BIT);
  set_label(GL_BUFFER, id, label);
  stream.buffer = std::move(buffer);
  stream.size_bytes = size_bytes;
  // The vertex array still refers to the old buffer until this call attaches the new one.
  glVertexArrayVertexBuffer(stream.vertex_array.id(), 0, id, 0, static_cast<GLsizei>(stream.stride));
}

void write_stream(const GlVertexStream& stream, std::span<const std::byte> bytes) {
  // Replaces only the leading bytes; anything beyond them keeps its earlier contents, so draws
  // must be limited by their own counts.
  if (bytes.empty() || !stream.buffer) return;
  glNamedBufferSubData(stream.buffer.id(), 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
}

}  // namespace detail
}  // namespace rulka::render
