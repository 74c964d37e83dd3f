#pragma once
// Steps of the vertex-colour OBJ that the writer calls with data it already
// holds (one export mesh and one placement pass per object).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "export/edge_groups.hpp"
#include "export/export_mesh.hpp"
#include "rulka/format/export/placement.hpp"
#include "rulka/format/export/vertex_obj.hpp"

namespace rulka::format::detail {

// The cut quads of one export mesh: face f's cuts are entries[entry_of_face[f]]
// (kNoQuadSplits for a face without). Empty when no quad is cut.
inline constexpr std::uint32_t kNoQuadSplits = 0xFFFFFFFFu;
struct FaceQuadSplits {
  std::vector<std::uint32_t> entry_of_face;
  std::vector<QuadPaintSplits> entries;
  const QuadPaintSplits* find(std::size_t face) const {
    if (entry_of_face.empty() || entry_of_face[face] == kNoQuadSplits) return nullptr;
    return &entries[entry_of_face[face]];
  }
};

// prepare_quad_splits over the faces of `mesh` (their paint grids those of
// the stored faces they come from); `world` holds its vertices' world
// positions.
std::expected<FaceQuadSplits, ExportError> prepare_quad_splits(const ExportMesh& mesh,
                                                               std::span<const Face> stored_faces,
                                                               std::span<const Vector3> world);

// add_colored_polygon of corners already in export space.
void add_placed_polygon(ColoredMeshBuilder& builder, std::span<const Vector3> placed_corners, ColorRgba colour);

inline constexpr std::uint64_t kNotWelded = ~std::uint64_t{0};

// The same for a face of the mesh: `corners` index `placed` (export-space
// positions of the evaluated mesh's vertices), and `welded` remembers the
// builder vertex each of them was interned as (kNotWelded before its first
// use), so that a vertex is hashed once however many faces share it.
// `scratch` is working room.
void add_mesh_polygon(ColoredMeshBuilder& builder, std::span<const std::uint32_t> corners,
                      std::span<const Vector3> placed, std::vector<std::uint64_t>& welded,
                      std::vector<std::uint64_t>& scratch, ColorRgba colour);

// close_boundary_loops; when it stopped at a pass that found no boundary
// edge, the edge groups of the final triangles (so that orienting them need
// not group them again). `groups`: the edge groups of the triangles as they
// stand, when known.
// `kept_open`, when given: boundary edges (smaller vertex first, sorted)
// that no loop takes, so that they stay open.
using VertexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
std::optional<EdgeGroups> close_boundary_loops_grouped(ColoredMeshBuilder& builder, std::optional<EdgeGroups> groups,
                                                       const VertexPairs* kept_open = nullptr);

// The boundary edges of the builder's triangles that run along the mesh's
// own open boundary: the sides of its faces that no other face shares (the
// faces' corners as builder vertices, face f's at
// corners[first[f]] up to corners[first[f + 1]]), whole or in the pieces a
// cut quad's outline splits them into. What is left open is the cracks the
// cuts make, and only those are closed; a mesh left open on purpose stays
// open.
VertexPairs mesh_boundary_edges(const ColoredMeshBuilder& builder, std::span<const std::uint64_t> corners,
                                std::span<const std::size_t> first);

// Closes the cracks of T-junctions before the loops are walked: a vertex on
// the inside of a boundary edge (within 1e-5 of its length) splits the
// triangle that edge belongs to, so both sides share it. The walk would
// otherwise have to join the crack's edges into loops, and where cracks
// meet it can run along one side of many of them and cap a hole. The edge
// groups of the triangles when it split nothing, else nothing.
std::optional<EdgeGroups> split_t_junctions(ColoredMeshBuilder& builder);

// A closing loop of `positions` whose area is next to nothing beside its
// perimeter (|twice the area| <= 1e-5 perimeter^2): filled from its first
// vertex rather than around a new centre.
bool loop_without_area(std::span<const Vector3> positions, std::span<const std::uint64_t> loop);

}  // namespace rulka::format::detail
