// Which alpha the baked texels of a face hold, told from the materials that
// paint them.
#include <cmath>

#include "export/texture_bake.hpp"
#include "export/texture_layout.hpp"

namespace rulka::format::detail {
namespace {

// write_paint_texel's byte of an alpha.
std::uint8_t alpha_byte(float alpha) {
  if (alpha > 1) return 255;
  // Written as a negation so that NaN gives 0 as well.
  if (!(alpha > 0)) return 0;
  return static_cast<std::uint8_t>(std::round(alpha * 255.0f));
}

// Judged by the rounded byte, not the float: alpha 0.999 rounds to 255 and counts as opaque.
GltfAlphaMode mode_of(std::uint8_t byte) {
  if (byte == 255) return GltfAlphaMode::opaque;
  return byte == 0 ? GltfAlphaMode::mask : GltfAlphaMode::blend;
}

}  // namespace

FaceTexelAlpha::FaceTexelAlpha(const ProjectModel& model) {
  // Of materials sharing an id, the last one decides.
  for (const Material& material : model.materials) alpha_.insert_or_assign(material.id, alpha_byte(material.color.a));
  fallback_ = alpha_byte((model.materials.empty() ? builtin_fallback_material() : model.materials.front()).color.a);
}

std::uint8_t FaceTexelAlpha::byte_of(const std::optional<Uuid>& id, std::uint8_t otherwise) const {
  if (!id) return otherwise;
  const auto found = alpha_.find(*id);
  return found == alpha_.end() ? otherwise : found->second;
}

GltfAlphaMode FaceTexelAlpha::of(const SceneObject& object, const Face& face, BakeLayout layout) const {
  const std::uint8_t own = byte_of(face.material_id, fallback_);
  // A swatch face is judged by one material, the dominant one.
  if (layout == BakeLayout::swatches) return mode_of(byte_of(dominant_face_material(face), own));
  GltfAlphaMode mode = GltfAlphaMode::opaque;
  // Keeps the strongest mode met, which relies on the enum's order with opaque lowest and blend
  // highest.
  const auto add = [&](std::uint8_t byte) { mode = std::max(mode, mode_of(byte)); };
  if (layout == BakeLayout::uv_tiles && object.uv_workspace.material_atlas) {
    // With a material atlas, each of its materials counts for the face, whatever the face itself
    // names.
    for (const Uuid& id : object.uv_workspace.material_atlas->material_ids) add(byte_of(id, own));
  }
  const bool grid = face.paint_grid && face.paint_grid->columns > 0 && face.paint_grid->rows > 0;
  if (!grid) {
    add(own);
    return mode;
  }
  const StoredGrid& cells = *face.paint_grid;
  // Cells past the list (or a count beyond reach) show the face's own.
  std::size_t shown = cells.cells.size();
  // Dividing avoids overflow in columns * rows. With 3 columns, 4 rows and 10 cells, 4 > 3, so the
  // face's own material counts along with all 10 cells.
  if (cells.rows > cells.cells.size() / cells.columns) {
    add(own);
  } else {
    shown = cells.columns * cells.rows;
  }
  // Stops at blend, which no further cell can raise.
  for (std::size_t i = 0; i < shown && mode != GltfAlphaMode::blend; ++i) add(byte_of(cells.cells[i], own));
  return mode;
}

}  // namespace rulka::format::detail
