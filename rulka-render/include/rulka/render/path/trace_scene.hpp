#pragma once
// The scene the path tracer reads, taken from the viewport's display triangles:
// trace triangles with their surfaces, the painted-material table with the
// paint index runs of material atlases and face paint grids, the sample cap
// and the presentation and environment lanes. Runs on the main thread at
// every scene sync.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/render/gl/srgb.hpp"
#include "rulka/render/path/trace_bvh.hpp"
#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render {

// 32 bytes: color = (linear rgb, emission >= 0); properties = (roughness
// [0.045, 1], metallic, transmission, subsurface each [0, 1]).
struct TraceMaterial {
  TraceVec4 color{};
  TraceVec4 properties{};
  friend bool operator==(const TraceMaterial&, const TraceMaterial&) = default;
};
static_assert(sizeof(TraceMaterial) == 32);

// A run of columns x rows paint indices, row-major, from `first`.
// flip: 1 material atlas, 2 face paint grid, 0 no paint.
struct PaintEntry {
  std::uint32_t first = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint32_t flip = 0;
  friend bool operator==(const PaintEntry&, const PaintEntry&) = default;
};

struct FacePaint {
  PaintEntry entry;
  PolygonFrame frame;
};

// The whole index table never grows past this many entries.
inline constexpr std::size_t kMaxPaintIndices = 33'554'432;

inline constexpr std::uint32_t kNoFacePaint = 0xFFFFFFFFu;

struct PaintTables {
  std::vector<TraceMaterial> materials{TraceMaterial{}};  // entry 0: unpainted
  std::vector<std::uint32_t> indices{0};                  // entry 0: unpainted
  IdMap<PaintEntry> atlases;                              // object id -> atlas run
  // Face paint grids, by the run of the traced list and the stored face:
  // faces[run_faces[run][stored face]] (kNoFacePaint: none); a run without
  // painted faces has an empty list.
  std::vector<std::vector<std::uint32_t>> run_faces;
  std::vector<FacePaint> faces;
  bool unusable = false;  // a surface without cells or a table past the limit
};

// The paint of the list's objects: material atlases, and the paint grids of
// their stored faces, each face's plane frame made from the corners its
// drawn face has (all of them, or the face has none). Empty tables unless
// `enabled` and the document's textures are on.
PaintTables build_paint_tables(const ProjectModel& model, const DrawList& records, bool enabled);

// Id -> 1-based position in the document's object / material list. Named
// apart from the core's object index, which maps ids to objects.
IdMap<std::uint32_t> index_object_positions(std::span<const SceneObject> objects);
IdMap<std::uint32_t> index_material_positions(std::span<const Material> materials);

// One trace triangle per usable triangle of the list, in list order: finite
// corners, a cross product with squared length above 1e-16. Painted cells
// are not traced: the tracer paints faces from the paint tables. Corners
// carry the normals the studio shades them with (build_studio_objects).
std::vector<TraceTriangle> collect_trace_triangles(const DrawList& records, const ProjectModel& model,
                                                   const PaintTables& tables,
                                                   const IdMap<std::uint32_t>& object_positions);

struct PaintLookup {
  TraceUVec4 paint{};
  std::array<Vector2, 3> uvs{};
};
// Triangle `triangle` of run `run` of the list the tables were built for.
PaintLookup paint_lookup_for_triangle(const PaintTables& tables, std::size_t run, const DrawnMesh& mesh,
                                      const DrawTriangle& triangle);

// The document's sample count as the tracer takes it: even, 2 to 1024.
std::uint32_t path_trace_sample_cap(std::uint32_t samples);
// (exposure in [0.1, 4], tone mapper as a float, sample cap, 0).
TraceVec4 path_presentation_lane(const RenderSettingsWire& settings);
// (intensity when the environment is on else 0, rotation in radians, on, 0).
TraceVec4 path_environment_lane(const RenderSettingsWire& settings);

}  // namespace rulka::render
