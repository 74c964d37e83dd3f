#pragma once
// Pointing the orbit camera at things (standard views, look at selected,
// look at centre) by one framing rule over world points of the snapshot.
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

}  // namespace rulka::render
