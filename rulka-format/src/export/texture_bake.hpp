#pragma once
// The bake for writers that embed only the base colour image (OBJ, USDZ):
// the same texture, without allocating the two images they never read.
#include <cstdint>
#include <expected>
#include <vector>

#include "rulka/format/export/texture.hpp"

namespace rulka::format::detail {

enum class BakedImages : std::uint8_t {
  all,
  base_color_only,  // metallic_roughness and emission stay empty; has_emission is still set
};

std::expected<PaintTexture, ExportError> new_paint_texture(std::size_t width, std::size_t height, BakedImages images);
std::expected<PaintTexture, ExportError> bake_paint_texture(const ProjectModel& model, BakedImages images);

// The bake as the writers embed it: the same texture, encoded as PNG
// (encode_paint_png) a band of rows at a time, so that its images are never
// held whole. `emission` is empty when has_emission is clear, and
// `metallic_roughness` and `emission` are with BakedImages::base_color_only.
struct BakedPngs {
  FaceUvTable face_uvs;
  std::size_t width = 0;
  std::size_t height = 0;
  bool has_emission = false;
  PaintDetail detail = PaintDetail::full;
  std::vector<std::uint8_t> base_color;
  std::vector<std::uint8_t> metallic_roughness;
  std::vector<std::uint8_t> emission;
};
// `band_rows`: rows painted at a time, 0 for about 4 MiB an image.
std::expected<BakedPngs, ExportError> bake_paint_pngs(const ProjectModel& model, BakedImages images,
                                                      std::size_t band_rows = 0);

}  // namespace rulka::format::detail
