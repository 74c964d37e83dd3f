#pragma once
// The renderer's few GL building blocks: programs from the embedded GLSL
// entry points, pipelines as state set before a draw, and growing vertex
// streams. Object labels follow the GPU objects' names ("Rulka ...").
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "rulka/render/gl/gl_objects.hpp"
#include "rulka/render/gl/viewport_types.hpp"

namespace rulka::render::detail {

// Links the vertex entry and the fragment entry (none when empty, for depth
// passes) of one embedded shader file; `defines` go before the source. A
// compile or link failure leaves the program empty (draws with it do
// nothing) and writes the driver's log to stderr.
GlObject build_program(std::string_view file, std::string_view vertex_entry, std::string_view fragment_entry,
                       std::string_view label, std::string_view defines = {});

// The compute entry of an embedded shader file as a program; empty on a
// compile or link failure, as above.
GlObject build_compute_program(std::string_view file, std::string_view entry, std::string_view label);

struct PipelineDescription {
  std::string_view file;
  std::string_view vertex_entry;
  std::string_view fragment_entry;
  std::string_view label;
  Topology topology = Topology::triangles;
  DepthCompare depth_compare = DepthCompare::less_equal;
  bool depth_write = false;
  bool depth_bias = false;
  bool alpha_blend = true;
};
GlPipeline build_pipeline(const PipelineDescription& description);

// Sets the pipeline's program and fixed state; draw_range then draws
// [first, first + count) of the bound vertex array.
void apply_pipeline(const GlPipeline& pipeline);
void draw_range(const GlPipeline& pipeline, std::uint32_t first, std::uint32_t count);

// A count for GL's 32-bit parameters: larger ones stop at the largest.
inline std::uint32_t saturate_u32(std::uint64_t n) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// Viewport and scissor (enabled) on the rectangle, its rows flipped to GL's
// bottom-up order with the target's height; depth range 0..1.
void set_viewport_rect(const SurfaceTarget& target, const ViewportRect& rect);

void set_label(GLenum identifier, unsigned id, std::string_view label);

// Vertex formats of the viewport's streams, all from binding 0.
enum class VertexLayout : std::uint8_t {
  overlay,  // OverlayVertex: vec3 position, vec3 colour, float alpha
  grid,     // GridVertex: vec4 position, vec4 data
  studio,   // vec3 world position, vec3 colour
};

// Immutable storage of `bytes` (at least 1) for a new buffer, from `data`
// when given. Storage the driver does not give throws std::bad_alloc before
// anything is written to the buffer (frame_memory.hpp).
void allocate_buffer_storage(GLuint buffer, std::uint64_t bytes, GLbitfield flags, const void* data = nullptr);

GlVertexStream create_vertex_stream(VertexLayout layout, std::uint64_t size_bytes, std::string_view label);
// A new buffer of `size_bytes` in place of the old one (contents not kept).
// When its storage is not to be had the stream stays as it was.
void replace_stream_buffer(GlVertexStream& stream, std::uint64_t size_bytes, std::string_view label);
// Writes bytes at offset 0; the caller made the buffer large enough.
void write_stream(const GlVertexStream& stream, std::span<const std::byte> bytes);

template <class T>
std::span<const std::byte> byte_view(std::span<const T> items) {
  return std::as_bytes(items);
}

}  // namespace rulka::render::detail
