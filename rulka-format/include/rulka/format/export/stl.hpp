#pragma once
// ASCII STL for 3D printing and CAD tools: every visible object (evaluated
// mesh: hidden faces removed, subdivision preview applied) as a triangle fan
// per face, wound outward piece by piece (orient_export_triangles), each
// facet with its unit normal, all in one solid.
#include <expected>
#include <string_view>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format {

// `base_name` is the stem the user chose; the file is export_file_base of it
// plus ".stl", and the solid is named by that base. Positions are the world
// positions (as drawn, parents included) times `unit_factor`, the
// millimetres per project unit (millimetres_per_unit). Faces naming a vertex
// the mesh lacks are dropped; every facet's normal has unit length however
// small the triangle, and only a truly degenerate one (no area) is written
// with the normal 0 0 0.
// Numbers have six decimals; the corners of an object with sides under a
// ten millionths of a unit have the digits that read back as the same
// floats. Fails with `invalid_geometry` when a corner to be written is not
// finite (a NaN transform, say), and with `nothing_visible` when no facet
// would be written (a solid without facets is refused by the tools that
// read it).
std::expected<ExportFile, ExportError> write_stl(const ProjectModel& model, std::string_view base_name,
                                                 float unit_factor);

}  // namespace rulka::format
