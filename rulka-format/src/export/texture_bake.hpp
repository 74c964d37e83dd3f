#pragma once
// The bake for writers that embed only the base colour image (OBJ, USDZ):
// the same texture, without allocating the two images they never read.
#include <cstdint>
#include <expected>

#include "rulka/format/export/texture.hpp"

namespace rulka::format::detail {

enum class BakedImages : std::uint8_t {
  all,
  base_color_only,  // metallic_roughness and emission stay empty; has_emission is still set
};

std::expected<PaintTexture, ExportError> new_paint_texture(std::size_t width, std::size_t height, BakedImages images);
std::expected<PaintTexture, ExportError> bake_paint_texture(const ProjectModel& model, BakedImages images);

}  // namespace rulka::format::detail
