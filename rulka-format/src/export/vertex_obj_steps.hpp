#pragma once
// Steps of the vertex-colour OBJ that the writer calls with data it already
// holds (one vertex index and one placement pass per object).
#include <expected>
#include <span>

#include "export/export_mesh.hpp"
#include "rulka/format/export/placement.hpp"
#include "rulka/format/export/vertex_obj.hpp"

namespace rulka::format::detail {

// prepare_quad_splits over the faces `view` keeps; `local` and `world` are
// the positions of the mesh's vertices, `index` maps ids into them.
std::expected<QuadSplitMap, ExportError> prepare_quad_splits(const ExportMeshView& view, const VertexIdIndex& index,
                                                             std::span<const Vector3> local,
                                                             std::span<const Vector3> world);

// add_colored_polygon of corners already in export space.
void add_placed_polygon(ColoredMeshBuilder& builder, std::span<const Vector3> placed_corners, ColorRgba colour);

}  // namespace rulka::format::detail
