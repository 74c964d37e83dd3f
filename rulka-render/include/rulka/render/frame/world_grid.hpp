#pragma once
// The ground reference of the viewport: an anti-aliased procedural grid on
// the plane y = 0, the three world axes with stroked labels, and on request
// the UV seams of the drawn objects. Vertices carry clip coordinates (w is
// not 1 in perspective), so the GPU clips long lines and the plane at the
// near plane. They are rebuilt every frame from the camera.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/gl/gl_objects.hpp"
#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render {

// 32 bytes: clip position, then for lines the sRGB colour and alpha, for
// the plane (world x, world z, grid spacing, 0).
struct GridVertex {
  ClipPoint position{};
  std::array<float, 4> data{};
  friend constexpr bool operator==(const GridVertex&, const GridVertex&) = default;
};
static_assert(sizeof(GridVertex) == 32);

struct GridInput {
  // Translations of "grid-positive-x", "grid-negative-x", "grid-positive-z",
  // "grid-negative-z", "grid-positive-y", "grid-negative-y", in this order.
  std::array<std::string, 6> labels;
  float spacing = 0.25f;           // minor line spacing: 1 / the grid subdivisions
  float viewport_height = 600.0f;  // in interface points
  bool show_uv_seams = false;
};

// One frame's grid vertices: [0, plane_vertex_count) the plane,
// [plane_vertex_count, tested_line_end) depth-tested lines (seams),
// [tested_line_end, vertex_count) lines over everything (axes, labels).
struct GridGeometry {
  std::vector<GridVertex> vertices;
  std::uint32_t plane_vertex_count = 0;
  std::uint32_t tested_line_end = 0;
  std::uint32_t vertex_count = 0;
};

// The grid rectangle in the world: the extent with a margin of
// max(8 spacing, 2), snapped outwards to the spacing.
struct GridRectangle {
  float min_x = 0;
  float max_x = 0;
  float min_z = 0;
  float max_z = 0;
  friend constexpr bool operator==(const GridRectangle&, const GridRectangle&) = default;
};
// max(spacing, 1e-4), or 0.25 when it is not finite.
float grid_spacing(float spacing);
GridRectangle grid_rectangle(const GridExtent& extent, float spacing);

// Two triangles over the rectangle; each vertex's data is (x, z, spacing, 0).
std::array<GridVertex, 6> grid_plane_vertices(const GridRectangle& rectangle, const ViewportCamera& camera,
                                              float spacing);

// The frame's vertices: the plane when the grid is shown, the seams of
// `model`'s drawn objects when asked for, then the axes and labels when the
// grid is shown.
GridGeometry build_grid_geometry(const ProjectModel& model, const ViewportCamera& camera, const GridExtent& extent,
                                 const GridInput& input, bool show_grid);

// The buffer size for `vertex_count` grid vertices: the current size when it
// is enough, else the next power of two at or above the byte count.
std::uint64_t grid_buffer_size(std::uint64_t vertex_count, std::uint64_t current_size);

struct WorldGrid {
  GlPipeline lines_pipeline;          // lines, depth-tested
  GlPipeline overlay_lines_pipeline;  // lines over everything
  GlPipeline plane_pipeline;          // the procedural grid
  GlVertexStream vertex_buffer;       // "Rulka grid", 32 bytes at creation
  std::uint32_t plane_vertex_count = 0;
  std::uint32_t vertex_count = 0;
  std::uint32_t tested_line_end = 0;
  std::vector<GridVertex> uploaded;  // what the buffer holds
  bool changed = true;               // since the viewport last drew it; it clears this
};

WorldGrid create_world_grid();
// Builds the frame's vertices and writes them, growing the buffer when the
// frame needs more room; vertices equal to the last ones are not written
// again and leave `changed` as it was.
void rebuild_world_grid(WorldGrid& grid, const ProjectModel& model, const ViewportCamera& camera,
                        const GridExtent& extent, const GridInput& input, bool show_grid);
// Records the grid's draws into the bound viewport pass.
void draw_world_grid(const WorldGrid& grid);

}  // namespace rulka::render
