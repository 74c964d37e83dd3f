#pragma once
// USDZ for AR viewers: a USDA text with one textured triangle mesh per
// visible object and the baked base colour as "paint.png", stored in a ZIP
// whose entry data all start on 64-byte boundaries.
#include <expected>
#include <string_view>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format {

// export_file_base(base_name) + ".usdz". Points are world positions (as
// drawn, parents included) times `unit_scale`, metres per project unit
// (metres_per_unit), with the digits that read back exactly for an object
// with sides under ten millionths of a unit; each object's stored mesh
// without hidden faces (its subdivision preview where that is on), every
// face with baked coordinates fanned into triangles. Errors: the bake's and
// the PNG encoder's, `invalid_geometry` for a point that is not finite,
// `too_large` when the archive outgrows the 32-bit ZIP fields,
// `nothing_visible` when no object has a face to write. Normals are unit
// length in metres whatever the project unit.
std::expected<ExportFile, ExportError> write_usdz(const ProjectModel& model, std::string_view base_name,
                                                  float unit_scale);

}  // namespace rulka::format
