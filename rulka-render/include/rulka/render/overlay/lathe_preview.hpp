#pragma once
// The live preview of the lathe tool: the profile plane (world XY at z = 0,
// x the radius, y the height, the Y axis the axis of revolution) with its
// axes and ticks, cap lines, point markers, the smoothed profile and its
// revolution rings, all in (1.0, 1.0, 0.37) and told apart by alpha. The
// geometry is rebuilt only when the tool's state changes; each frame only
// projects it.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/gl/viewport_types.hpp"

namespace rulka::render {

struct LathePreviewRequest {
  std::vector<Vector2> points;  // (radius, height) in placement order
  std::uint16_t segments = 0;
  bool bottom_cap = false;  // applies to the first point
  bool top_cap = false;     // applies to the last point
  std::uint8_t profile_subdivisions = 0;
  friend bool operator==(const LathePreviewRequest&, const LathePreviewRequest&) = default;
};

struct PreviewTriangle {
  Vector3 a{}, b{}, c{};
  float alpha = 1.0f;
};
struct PreviewLine {
  Vector3 a{}, b{};
  float alpha = 1.0f;
};

struct LathePreview {
  std::vector<PreviewTriangle> triangles;
  std::vector<PreviewLine> lines;
  std::optional<LathePreviewRequest> request;  // what the lists were built from
};

// Rebuilds the lists when the request differs from the stored one; none
// (the tool left) empties them.
void update_lathe_preview_geometry(LathePreview& preview, std::optional<LathePreviewRequest> request);
std::vector<OverlayVertex> build_lathe_overlay_vertices(const LathePreview& preview, const ViewportCamera& camera,
                                                        const ViewportRect& rect);

}  // namespace rulka::render
