#pragma once
// The textured OBJ bundle: the OBJ geometry, an MTL with the one material
// "asteva_rulka_painted", and the baked paint texture (bake_paint_texture)
// as PNG, for every visible object's stored mesh, or its subdivision preview
// where that is on (as the viewport draws it).
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format {

// Three files, named from b = export_file_base(base_name): b + ".obj",
// b + ".mtl" and b + "_paint.png". Every vertex of an object's stored mesh
// is written at its world position (as drawn, parents included) times
// `position_factor` (the shell passes 1); every non-hidden face the bake
// gave coordinates to becomes a fan of triangles into the texture. OBJ
// vertex and texture-coordinate numbers run across all objects, from 1.
// `unit_label` ("mm", "cm", "m", "in") adds a "# Project unit:" line.
// Positions have six decimals, or the digits that read back exactly for an
// object with sides under ten millionths of a unit. The MTL names the
// texture as "map_d" too when a written face shows a texel below alpha 255.
// Errors are the bake's (`too_large`) and the PNG encoder's,
// `invalid_geometry` for a vertex that is not finite, and `nothing_visible`
// when no face would be written.
std::expected<std::vector<ExportFile>, ExportError> write_obj_textured(const ProjectModel& model,
                                                                       std::string_view base_name,
                                                                       float position_factor,
                                                                       std::optional<std::string_view> unit_label);

}  // namespace rulka::format
