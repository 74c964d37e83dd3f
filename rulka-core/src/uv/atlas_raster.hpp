#pragma once
// Texel addressing and triangle rasterising shared by the atlas writers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "rulka/core/document/uv_workspace.hpp"

namespace rulka::uv_detail {

// Float to unsigned with saturation: negative and NaN give 0.
std::uint32_t saturating_u32(float value);

// The texel position of (u, v), or none when it lies past the texel list.
std::optional<std::size_t> atlas_texel_position(const MaterialAtlas& atlas, float u, float v);

// (texel centre in UV, fan triangle k, weights of corners 0, k, k + 1)
using TexelCentreVisitor = std::function<void(Vector2, std::size_t, const std::array<float, 3>&)>;

// Visits, per fan triangle (0, k, k + 1) of the UV polygon, every texel centre
// of the triangle's clipped bounding box whose barycentric weights are all at
// least -1e-4. Degenerate triangles (|2 x area| <= 1e-7) are skipped.
void for_each_covered_texel_centre(const MaterialAtlas& atlas, std::span<const Vector2> corners,
                                   const TexelCentreVisitor& visit);

// The same, over the centres of columns within[0]..within[1] and of texel
// rows counted upwards from v = 0 within[2]..within[3] only.
void for_each_covered_texel_centre_within(const MaterialAtlas& atlas, std::span<const Vector2> corners,
                                          const std::array<std::uint32_t, 4>& within, const TexelCentreVisitor& visit);

}  // namespace rulka::uv_detail
