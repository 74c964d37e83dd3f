#pragma once
// Everything the viewport draws over the lit surfaces besides the grid, as
// one list of screen-space triangles rebuilt every frame from the snapshot
// and the camera, in drawing order: wire lines, the component overlay of
// the selection mode, scene node figures, the CSG preview, the lathe
// preview (the component range ends here), then the pivot arrows.
#include <cstdint>
#include <utility>
#include <vector>

#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {

struct OverlayList {
  std::vector<OverlayVertex> vertices;
  std::uint32_t component_vertex_count = 0;  // the rest are pivot arrows
};

// The frame's overlay vertices, without GL.
OverlayList build_overlay_list(const ViewportRenderer& renderer, const ViewportRect& rect);
// The same into `list`, whose memory is reused.
void build_overlay_list(const ViewportRenderer& renderer, const ViewportRect& rect, OverlayList& list);

// build_overlay_list, uploaded into overlay_buffer (grown when it is too
// small to the list's length or twice what it held, whichever is more,
// within the capacity unless the list passes it; never shrunk), and the
// two counts.
void build_viewport_overlays(ViewportRenderer& renderer, const ViewportRect& rect);

// The wire figure of a camera, light or other component node in world
// segments: a cross, the frustum, cone or rectangle, and the direction.
std::vector<std::pair<Vector3, Vector3>> scene_node_gizmo_segments(const SceneNodeRecord& node, float aspect);

}  // namespace rulka::render
