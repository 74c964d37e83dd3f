/*
 * Builds the ground grid, UV seams, axes and axis labels as one vertex list, uploads it when it
 * changes and draws it. Positions are projected to clip space on the CPU, so a camera move
 * normally means a rebuild. The list has three consecutive ranges: plane triangles, depth-tested
 * seam lines, then axis and label lines drawn regardless of depth. plane_vertex_count,
 * tested_line_end and vertex_count mark where they end, and draw_world_grid relies on that order.
 */
#include "rulka/render/frame/world_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "gl/gl_support.hpp"
#include "rulka/base/utf8.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/core/uv/uv_topology.hpp"
#include "rulka/render/scene/scene_geometry.hpp"

namespace rulka::render {
namespace {

constexpr Vector3 kAxisX{0.95f, 0.16f, 0.14f};
constexpr Vector3 kAxisY{0.23f, 0.82f, 0.34f};
constexpr Vector3 kAxisZ{0.24f, 0.48f, 1.0f};
constexpr Vector3 kSeam{1.0f, 0.22f, 0.46f};
// Raises the axis lines slightly above the y = 0 plane of the grid.
constexpr float kAxisLift = 0.012f;

// Strokes of the label glyphs in a unit cell, y up.
struct Stroke {
  Vector2 a;
  Vector2 b;
};
constexpr Stroke kPlus[] = {{{0.5f, 0.18f}, {0.5f, 0.82f}}, {{0.18f, 0.5f}, {0.82f, 0.5f}}};
constexpr Stroke kMinus[] = {{{0.18f, 0.5f}, {0.82f, 0.5f}}};
constexpr Stroke kX[] = {{{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}};
constexpr Stroke kY[] = {{{0, 1}, {0.5f, 0.5f}}, {{1, 1}, {0.5f, 0.5f}}, {{0.5f, 0.5f}, {0.5f, 0}}};
constexpr Stroke kZ[] = {{{0, 1}, {1, 1}}, {{1, 1}, {0, 0}}, {{0, 0}, {1, 0}}};

std::span<const Stroke> glyph_strokes(char32_t c) {
  switch (c) {
    case U'+': return kPlus;
    case U'-': return kMinus;
    case U'X': return kX;
    case U'Y': return kY;
    case U'Z': return kZ;
    // Other characters have no strokes, but push_label still advances past their cell, leaving a
    // gap.
    default: return {};
  }
}

// Keeps w undivided, so the GPU can clip lines and triangles that pass behind the eye.
ClipPoint clip_of(Vector3 world, const ViewportCamera& camera) {
  return camera_view_to_clip(camera_world_to_view(world, camera), camera);
}

// Appends the two clip-space ends of a world line with one colour.
void push_grid_line(const ViewportCamera& camera, std::vector<GridVertex>& vertices, Vector3 a, Vector3 b,
                    Vector3 color, float alpha) {
  const std::array<float, 4> data{color.x, color.y, color.z, alpha};
  vertices.push_back({clip_of(a, camera), data});
  vertices.push_back({clip_of(b, camera), data});
}

// Draws text as line pairs that face the screen at a fixed pixel size. The anchor alone is
// projected; glyph offsets are added in NDC with w = 1, so distance does not shrink them.
void push_label(std::vector<GridVertex>& vertices, const ViewportCamera& camera, Vector3 anchor, std::string_view text,
                Vector3 color, float alpha, float viewport_height) {
  const Vector3 view = camera_world_to_view(anchor, camera);
  if (view.z > -0.01f) return;  // at or behind the eye
  const NdcPoint ndc = camera_view_to_ndc(view, camera);
  // NDC spans 2 units over the viewport height, so a cell of 36 / height is 18 pixels tall.
  // Dividing x by the aspect below keeps the cell square.
  const float k = 36.0f / std::max(viewport_height, 1.0f);
  const std::u32string characters = utf8_code_points(text);
  const std::size_t n = characters.size() > 65535 ? 2 : characters.size();
  // Half the text width, to centre it on the anchor: cells are 1 wide with gaps of 0.22, so two
  // characters give 1.11 and span -1.11 to 1.11.
  const float c0 = (static_cast<float>(n) * 1.22f - 0.22f) * 0.5f;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const float advance = 1.22f * static_cast<float>(i);
    for (const Stroke& stroke : glyph_strokes(characters[i])) {
      for (const Vector2& g : {stroke.a, stroke.b}) {
        GridVertex vertex;
        vertex.position = {ndc.x + (g.x + advance - c0) * k / camera.aspect, ndc.y + (g.y - 0.5f) * k, ndc.depth, 1.0f};
        vertex.data = {color.x, color.y, color.z, alpha};
        vertices.push_back(vertex);
      }
    }
  }
}

// Mixes 18 percent white into the colour: a channel of 0.16 becomes about 0.31.
Vector3 lightened(Vector3 c) {
  return {std::min(c.x * 0.82f + 0.18f, 1.0f), std::min(c.y * 0.82f + 0.18f, 1.0f),
          std::min(c.z * 0.82f + 0.18f, 1.0f)};
}

// Adds a line for each UV boundary edge of the drawn objects' active maps. Objects without an
// active map or world positions are skipped, as are edges with an end vertex that is not in the
// position index.
void push_seams(std::vector<GridVertex>& vertices, const ProjectModel& model, const ViewportCamera& camera) {
  const ObjectIndex index = index_objects_by_id(model.objects);
  for (const SceneObject& object : model.objects) {
    if (!is_object_drawn(object, index)) continue;
    const UvMap* map = active_uv_map(object.uv_workspace);
    if (map == nullptr) continue;
    const std::optional<IdMap<Vector3>> world = index_world_vertex_positions(object.mesh.vertices, object, index);
    if (!world) continue;
    for (const UvEdgeKey& key : collect_uv_boundary_edges(object.mesh, *map)) {
      const auto a = world->find(key.first_vertex_id);
      const auto b = world->find(key.second_vertex_id);
      if (a == world->end() || b == world->end()) continue;
      push_grid_line(camera, vertices, a->second, b->second, kSeam, 1.0f);
    }
  }
}

}  // namespace

// Keeps the spacing positive, because grid_rectangle divides by it: zero and negative values
// become 1e-4, NaN and infinity 0.25.
float grid_spacing(float spacing) { return std::isfinite(spacing) ? std::max(spacing, 1e-4f) : 0.25f; }

// Widens the extent by a margin and rounds outwards to multiples of s, so the border falls on grid
// lines. With s = 0.25 the margin is 2, and min_x = -1.1 goes to -3.1 and then to -3.25.
GridRectangle grid_rectangle(const GridExtent& extent, float s) {
  const float m = std::max(8.0f * s, 2.0f);
  return {std::floor((extent.min_x - m) / s) * s, std::ceil((extent.max_x + m) / s) * s,
          std::floor((extent.min_z - m) / s) * s, std::ceil((extent.max_z + m) / s) * s};
}

std::array<GridVertex, 6> grid_plane_vertices(const GridRectangle& r, const ViewportCamera& camera, float spacing) {
  // Carries world x, z and the spacing beside the position, so the fragment stage receives ground
  // coordinates interpolated across the two triangles.
  const auto corner = [&](float x, float z) { return GridVertex{clip_of({x, 0, z}, camera), {x, z, spacing, 0}}; };
  return {corner(r.min_x, r.min_z), corner(r.max_x, r.min_z), corner(r.max_x, r.max_z),
          corner(r.min_x, r.min_z), corner(r.max_x, r.max_z), corner(r.min_x, r.max_z)};
}

GridGeometry build_grid_geometry(const ProjectModel& model, const ViewportCamera& camera, const GridExtent& extent,
                                 const GridInput& input, bool show_grid) {
  GridGeometry geometry;
  std::vector<GridVertex>& vertices = geometry.vertices;
  const float s = grid_spacing(input.spacing);
  const GridRectangle r = grid_rectangle(extent, s);
  if (show_grid) {
    const auto plane = grid_plane_vertices(r, camera, s);
    vertices.insert(vertices.end(), plane.begin(), plane.end());
    geometry.plane_vertex_count = 6;
  }
  if (input.show_uv_seams) push_seams(vertices, model, camera);
  // Taken after the seams and before the axes: this boundary decides which lines are depth-tested.
  geometry.tested_line_end = detail::saturate_u32(vertices.size());
  if (show_grid) {
    push_grid_line(camera, vertices, {r.min_x, kAxisLift, 0}, {r.max_x, kAxisLift, 0}, kAxisX, 1.0f);
    push_grid_line(camera, vertices, {0, kAxisLift, r.min_z}, {0, kAxisLift, r.max_z}, kAxisZ, 1.0f);
    push_grid_line(camera, vertices, {0, kAxisLift, 0}, {0, 1.0f + kAxisLift, 0}, kAxisY, 1.0f);
    // Insets the X and Z labels from the ends of their axes: 0.5 at spacing 0.25, 1.5 at spacing
    // 1.
    const float d = std::max(1.5f * s, 0.5f);
    struct Label {
      Vector3 anchor;
      Vector3 color;
      float alpha;
    };
    // The order must match input.labels: positive then negative end of X, then of Z, then of Y.
    // Positive ends are lighter and opaque, negative ends fainter.
    const Label labels[6] = {
        {{r.max_x - d, 0.05f, 0}, lightened(kAxisX), 1.0f}, {{r.min_x + d, 0.05f, 0}, kAxisX, 0.74f},
        {{0, 0.05f, r.max_z - d}, lightened(kAxisZ), 1.0f}, {{0, 0.05f, r.min_z + d}, kAxisZ, 0.74f},
        {{0, 1.18f, 0}, lightened(kAxisY), 1.0f},           {{0, -0.55f, 0}, kAxisY, 0.46f},
    };
    for (std::size_t i = 0; i < 6; ++i) {
      push_label(vertices, camera, labels[i].anchor, input.labels[i], labels[i].color, labels[i].alpha,
                 input.viewport_height);
    }
  }
  geometry.vertex_count = detail::saturate_u32(vertices.size());
  return geometry;
}

// Grows to a power of two and does not shrink, so small changes rarely need a new buffer: 6
// vertices of 32 bytes take 192 bytes and get 256.
std::uint64_t grid_buffer_size(std::uint64_t vertex_count, std::uint64_t current_size) {
  const std::uint64_t bytes = vertex_count * sizeof(GridVertex);
  if (bytes <= current_size) return current_size;
  return std::bit_ceil(bytes);
}

WorldGrid create_world_grid() {
  WorldGrid grid;
  const auto pipeline = [](std::string_view vs, std::string_view fs, Topology topology, DepthCompare compare) {
    return detail::build_pipeline({.file = "grid.glsl",
                                   .vertex_entry = vs,
                                   .fragment_entry = fs,
                                   .label = "Rulka world grid and axes",
                                   .topology = topology,
                                   .depth_compare = compare});
  };
  // The two line pipelines differ only in the depth test. None of the three writes depth, so the
  // grid cannot hide what is drawn after it.
  grid.lines_pipeline = pipeline("vs", "fs", Topology::lines, DepthCompare::less_equal);
  grid.overlay_lines_pipeline = pipeline("vs", "fs", Topology::lines, DepthCompare::always);
  grid.plane_pipeline = pipeline("vs_grid", "fs_grid", Topology::triangles, DepthCompare::less_equal);
  // Room for a single vertex; rebuild_world_grid enlarges the buffer when needed.
  grid.vertex_buffer = detail::create_vertex_stream(detail::VertexLayout::grid, 32, "Rulka grid");
  return grid;
}

void rebuild_world_grid(WorldGrid& grid, const ProjectModel& model, const ViewportCamera& camera,
                        const GridExtent& extent, const GridInput& input, bool show_grid) {
  GridGeometry geometry = build_grid_geometry(model, camera, extent, input, show_grid);
  // The counts are compared first because they are cheap and because equal vertices could still be
  // split into different ranges.
  if (geometry.plane_vertex_count == grid.plane_vertex_count && geometry.tested_line_end == grid.tested_line_end &&
      geometry.vertex_count == grid.vertex_count && geometry.vertices == grid.uploaded) {
    return;
  }
  if (!geometry.vertices.empty()) {
    // A buffer that cannot be had leaves the grid as it was drawn.
    const std::uint64_t size = grid_buffer_size(geometry.vertices.size(), grid.vertex_buffer.size_bytes);
    if (size != grid.vertex_buffer.size_bytes) {
      detail::replace_stream_buffer(grid.vertex_buffer, size, "Rulka world grid vertices");
    }
    detail::write_stream(grid.vertex_buffer, std::as_bytes(std::span<const GridVertex>(geometry.vertices)));
  }
  // Reached only when the contents differ and the upload did not throw. An empty list skips the
  // upload but still clears the counts, which stops drawing.
  grid.changed = true;
  grid.plane_vertex_count = geometry.plane_vertex_count;
  grid.tested_line_end = geometry.tested_line_end;
  grid.vertex_count = geometry.vertex_count;
  grid.uploaded = std::move(geometry.vertices);
}

void draw_world_grid(const WorldGrid& grid) {
  if (grid.vertex_count == 0) return;
  // draw_range does not bind a vertex array, so this must come first. The overlay range goes last
  // and covers the plane and seams.
  glBindVertexArray(grid.vertex_buffer.vertex_array.id());
  detail::draw_range(grid.plane_pipeline, 0, grid.plane_vertex_count);
  detail::draw_range(grid.lines_pipeline, grid.plane_vertex_count, grid.tested_line_end - grid.plane_vertex_count);
  detail::draw_range(grid.overlay_lines_pipeline, grid.tested_line_end, grid.vertex_count - grid.tested_line_end);
}

}  // namespace rulka::render
