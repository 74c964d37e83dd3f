#pragma once
// OpenGL object names with their owners. The renderer's records hold GL
// objects through these, so a record that was never given a context (tests
// of the CPU parts, benchmarks) holds only zeros and frees nothing.
//
// Every call on a record that holds GL objects needs the context that made
// them current on the calling thread.
#include <cstdint>
#include <utility>

namespace rulka::render {

enum class GlObjectKind : std::uint8_t { buffer, texture, framebuffer, vertex_array, program, query };

class GlObject {
 public:
  GlObject() = default;
  GlObject(GlObjectKind kind, unsigned id) : kind_(kind), id_(id) {}
  ~GlObject() { reset(); }
  GlObject(GlObject&& other) noexcept : kind_(other.kind_), id_(std::exchange(other.id_, 0u)) {}
  GlObject& operator=(GlObject&& other) noexcept {
    if (this != &other) {
      reset();
      kind_ = other.kind_;
      id_ = std::exchange(other.id_, 0u);
    }
    return *this;
  }
  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;

  unsigned id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  // Deletes the object (when there is one) and holds nothing.
  void reset();

 private:
  GlObjectKind kind_ = GlObjectKind::buffer;
  unsigned id_ = 0;
};

namespace detail {

// A texture's sampling without repeats: its minifying and magnifying
// filters, and clamp-to-edge wrapping along S and T (and R with `wrap_r`,
// for a cube map). The interface's picture uploads use it too.
void set_clamped_sampling(unsigned texture, int min_filter, int mag_filter, bool wrap_r = false);

}  // namespace detail

// The fixed state a draw runs with: the WebGPU-style pipeline of the
// viewport's passes mapped onto GL state set before each draw.
enum class DepthCompare : std::uint8_t { less, less_equal, always };
enum class Topology : std::uint8_t { triangles, lines };

struct GlPipeline {
  GlObject program;
  Topology topology = Topology::triangles;
  DepthCompare depth_compare = DepthCompare::less_equal;
  bool depth_write = false;
  bool depth_bias = false;  // pulls overlays toward the eye: glPolygonOffset(-1, -2)
  bool alpha_blend = true;  // colour src*a + dst*(1-a); alpha src + dst*(1-a)
};

// A vertex buffer that grows and never shrinks, with its vertex array.
struct GlVertexStream {
  GlObject buffer;
  GlObject vertex_array;
  std::uint64_t size_bytes = 0;
  std::uint32_t stride = 0;  // bytes per vertex
};

// Where a viewport pass draws: a framebuffer of the window surface's size
// (its colour attachment sRGB, its depth attachment the renderer's
// "Rulka viewport depth"). Viewport rectangles count rows from the top; GL
// counts from the bottom, so a pass flips them with the surface height.
struct SurfaceTarget {
  unsigned framebuffer = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace rulka::render
