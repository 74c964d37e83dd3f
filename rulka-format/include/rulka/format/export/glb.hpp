#pragma once
// GLB (glTF 2.0 binary): every visible object a node of the scene hierarchy
// (with a second node for a pivot), one mesh per object with one primitive
// per material, the baked paint textures as PNG images, one glTF material per
// material used, and the document's transform clips as animations. Lengths
// are in metres.
#include <expected>
#include <string>
#include <string_view>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format {

// The three localised texts the shell looks up.
struct GlbTexts {
  std::string all_items = "All Items";      // "export-all-items": merged animations
  std::string pivot = "Pivot";              // "export-pivot": pivot node names ("Box Pivot")
  std::string paint = "AstevaRulka Paint";  // "export-paint": the built-in paint material
};

// export_file_base(base_name) + ".glb". `unit_scale` is metres per project
// unit (metres_per_unit). Each object's stored mesh without its hidden
// faces, or its subdivision preview where that is on (as the viewport draws
// it: each quad in its face's material); one primitive per material and
// alpha mode of its texels (OPAQUE, MASK for texels of alpha 0 or 1 only,
// else BLEND), each with arrays of its own vertices only; node transforms are the objects' own, so the
// hierarchy composes to where the viewport draws them. Errors: the bake's
// and the PNG encoder's; `too_large` for an object of 2^32 - 1 vertices or
// more, an animation beyond its limits, or a file of 4 GiB or more;
// `invalid_geometry` for any position, normal, texture coordinate, node
// transform, bound or animation value that is not finite; `nothing_visible`
// when no object has a face to write (a glTF of empty lists is invalid).
std::expected<ExportFile, ExportError> write_glb(const ProjectModel& model, std::string_view base_name,
                                                 float unit_scale, const GlbTexts& texts = {});

}  // namespace rulka::format
