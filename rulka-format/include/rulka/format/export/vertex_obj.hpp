#pragma once
// The vertex-colour OBJ for slicers: one OBJ text whose vertex lines carry an
// RGB colour. Every visible object becomes a welded triangle mesh (a
// `ColoredMeshBuilder`): painted quads are cut into one polygon per paint
// cell (`prepare_quad_splits`, `emit_painted_quad`), every other face is one
// polygon in its dominant material's colour, the cracks the cuts leave (but
// never a side the mesh leaves open itself) are closed by
// centre fans (`close_boundary_loops`) and the triangles are wound outward.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/format/export/export_file.hpp"
#include "rulka/format/export/geometry.hpp"
#include "rulka/format/export/placement.hpp"

namespace rulka::format {

// One file, export_file_base(base_name) + "_vertex_colors.obj". Positions
// are world positions (as drawn, parents included) times `position_factor`
// (the shell passes 1); `unit_label` adds a "# Project unit:" line. Fails
// with `too_large` for a visible quad's paint grid of more than 2,000,000
// cells, with `invalid_geometry` for a vertex with a NaN or infinite
// coordinate, and with `nothing_visible` when no triangle would be written;
// nothing is returned then.
std::expected<ExportFile, ExportError> write_obj_vertex_colors(const ProjectModel& model, std::string_view base_name,
                                                               float position_factor,
                                                               std::optional<std::string_view> unit_label);

// --- painted quads ---------------------------------------------------------

// Fractions in [0, 1] in units of 1/1,000,000 ("millionths"), so that cut
// points computed from different quads compare exactly.
using Millionths = std::int32_t;

// Where one quad is cut, in its normalised corner coordinates (u along the
// grid's columns, v along its rows). Each list is ascending without repeats;
// boundary points are ordered by u, then v, and lie on the unit square's
// border but not on a corner.
struct QuadPaintSplits {
  std::vector<Millionths> u_splits;
  std::vector<Millionths> v_splits;
  std::vector<std::pair<Millionths, Millionths>> boundary_points;
  bool empty() const { return u_splits.empty() && v_splits.empty() && boundary_points.empty(); }
  friend bool operator==(const QuadPaintSplits&, const QuadPaintSplits&) = default;
};

// Face id -> splits. A quad without an entry has three empty lists (quads
// whose lists are all empty get no entry).
using QuadSplitMap = IdMap<QuadPaintSplits>;

inline constexpr std::uint64_t kMaxQuadPaintCells = 2'000'000;

// The cuts of every quad (a face of exactly four corners found in the mesh)
// of one object: its own grid lines, and the points where a neighbour's grid
// lines cross a shared edge (edges are matched by their corners' world
// positions to a millionth; `placement`'s unit scale plays no part).
// `too_large` when a quad's grid has more than 2,000,000 cells.
std::expected<QuadSplitMap, ExportError> prepare_quad_splits(const Mesh& mesh, const ExportPlacement& placement);

// The local position of (u, v) in [0, 1]^2 (clamped), interpolated from the
// corners whose coordinates lie nearest (0, 0), (1, 0), (0, 1) and (1, 1).
Vector3 bilinear_quad_point(std::span<const Vector3, 4> corners, std::span<const Vector2, 4> coordinates,
                            Vector2 point);

// The vertices and triangles of one exported object. Corners that land on
// the same position (each coordinate times 1,000,000, rounded half away from
// zero, saturated, NaN as 0) are one vertex, whose colour is the average of
// every colour that reached it.
class ColoredMeshBuilder {
 public:
  std::vector<Vector3> positions;                 // export space, in creation order
  std::vector<std::array<float, 4>> colour_sums;  // red, green, blue sums and the contribution count
  std::vector<ExportTriangle> triangles;          // never the same index twice

  // The index of the position's vertex, created when new; adds the colour's
  // red, green and blue (alpha is ignored).
  std::uint64_t intern(Vector3 position, ColorRgba colour);
  // The vertex `intern` made for the position, if any.
  std::optional<std::uint64_t> find(Vector3 position) const;
  // Adds a colour to a vertex that `intern` returned.
  void add_colour(std::uint64_t vertex, ColorRgba colour);
  // A vertex of its own (a fill's centre): never welded to later positions.
  std::uint64_t append_unwelded(Vector3 position, std::array<float, 4> colour_sum);
  // Room for about `vertex_count` vertices and `triangle_count` triangles.
  void reserve(std::size_t vertex_count, std::size_t triangle_count);

 private:
  std::size_t slot_of(const PositionKey& key) const;
  void grow();

  struct Slot {
    PositionKey key;
    std::uint64_t vertex = 0;  // vertex index + 1, 0 for a free slot
  };
  std::vector<Slot> slots_;
  std::size_t welded_ = 0;
  std::uint64_t seed_ = 0;
};

inline std::uint64_t intern_colored_vertex(ColoredMeshBuilder& builder, Vector3 position, ColorRgba colour) {
  return builder.intern(position, colour);
}

// One polygon of local corners in one colour: every corner placed and
// interned, then a fan from the first corner, leaving out triangles that
// weld two corners together.
void add_colored_polygon(ColoredMeshBuilder& builder, std::span<const Vector3> local_corners, ColorRgba colour,
                         const ExportPlacement& placement);

// One quad's cells: one polygon per paint cell (its outline carrying the
// quad's boundary points), coloured by the cell's material, else the face's,
// else `default_colour`.
void emit_painted_quad(ColoredMeshBuilder& builder, const Face& face, std::span<const Vector3, 4> local_corners,
                       const QuadPaintSplits& splits, const IdMap<ColorRgba>& colours, ColorRgba default_colour,
                       const ExportPlacement& placement);

// Closes the open boundaries: in up to four passes, boundary edges (used by
// one triangle) are walked into loops, each loop of three or more vertices
// filled by a fan around a new centre vertex (the average position and
// colour). Walks start at the edge with the highest boundary degree at an
// end; the walk prefers an edge back to its start, then one that does not
// turn back. Edges are indexed by vertex and start edges kept in order, so a
// pass is n log n in the boundary edges.
void close_boundary_loops(ColoredMeshBuilder& builder);

}  // namespace rulka::format
