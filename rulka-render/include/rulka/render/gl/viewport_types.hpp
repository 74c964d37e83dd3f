#pragma once
// Small records every part of the viewport renderer passes around.
#include <cstdint>

#include "rulka/base/vector.hpp"

namespace rulka::render {

// The viewport's display when the studio renderer is off.
enum class ShadingMode : std::uint8_t { shaded = 0, wireframe = 1, shaded_wireframe = 2, normals = 3 };

// The shape of a region drawn over the viewport: a brushed path (points
// within the radius), a box between two corners, a closed lasso.
enum class RegionKind : std::uint8_t { drag = 0, box = 1, lasso = 2 };

// The part of the window surface the interface gives the viewport, in
// physical pixels: top-left corner (y grows downwards) and size.
struct ViewportRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend constexpr bool operator==(const ViewportRect&, const ViewportRect&) = default;
};

// One vertex of an overlay triangle, 28 bytes: already projected (normalised
// device x and y with y up, depth 0 near .. 1 far), an sRGB colour and an
// opacity. The shaders read it as is.
struct OverlayVertex {
  Vector3 position{};
  Vector3 color{};
  float alpha = 1.0f;
  friend constexpr bool operator==(const OverlayVertex&, const OverlayVertex&) = default;
};
static_assert(sizeof(OverlayVertex) == 28);

// Normalised device coordinates: x, y in -1..1 (y up) and the depth, 0 at
// the near plane and 1 at the far plane.
struct NdcPoint {
  float x = 0;
  float y = 0;
  float depth = 0;
  friend constexpr bool operator==(const NdcPoint&, const NdcPoint&) = default;
};

// Homogeneous clip coordinates; the GPU divides by w and clips z to 0..w.
struct ClipPoint {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 1;
  friend constexpr bool operator==(const ClipPoint&, const ClipPoint&) = default;
};

// A point on the window surface: pixels with y down, the viewport's offset
// included, and the normalised device depth beside them.
struct ScreenPoint {
  float x = 0;
  float y = 0;
  float depth = 0;
  friend constexpr bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

}  // namespace rulka::render
