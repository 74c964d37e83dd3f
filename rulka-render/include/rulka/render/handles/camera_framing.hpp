#pragma once
// Pointing the orbit camera at things (standard views, look at selected,
// look at centre) by one framing rule over world points of the snapshot,
// and direction handles of a fixed pixel length for the tool handles.
// Framing does nothing while a scene camera is shown; every change
// restarts the studio renderer's accumulation.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {

// Views 0 top, 1 front, 2 right, 3 back, 4 left, 5 bottom: the angles, the
// isometric projection, then the selection (or the whole scene) framed. An
// index above 5 changes nothing (the application routes command value 8
// here, and there is no such view).
void set_standard_view(ViewportRenderer& renderer, std::uint8_t view);
// Frames the selected elements; with none, nothing changes or restarts.
void look_at_selected(ViewportRenderer& renderer);
// Target the origin; distance and height framed over every vertex record.
void look_at_center(ViewportRenderer& renderer);

struct ScreenHandle {
  Vector2 start{};
  Vector2 tip{};
  bool points_right = false;
  Vector3 world_start{};
};

// The world segment (start, start + offset) on the screen as a handle of
// `length` pixels along its direction; nothing when its screen length is at
// most 0.001 pixel.
std::optional<ScreenHandle> project_segment_handle(const ViewportRenderer& renderer, const ViewportRect& rect,
                                                   float length, Vector3 start, Vector3 offset);
struct WorldSegment {
  Vector3 start{};
  Vector3 offset{};
};
std::vector<ScreenHandle> collect_screen_handles(const ViewportRenderer& renderer, const ViewportRect& rect,
                                                 float length, std::span<const WorldSegment> segments);
// For each wanted points_right value in order, the handle of that value whose
// world start is nearest the reference (the first of equals); values without
// a handle give nothing.
std::vector<ScreenHandle> pick_nearest_handle_per_kind(std::span<const ScreenHandle> handles,
                                                       std::span<const bool> kinds, Vector3 reference);

}  // namespace rulka::render
