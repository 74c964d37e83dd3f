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

enum class StandardView : std::uint8_t { top = 0, front = 1, right = 2, back = 3, left = 4, bottom = 5 };

// The view's angles, the isometric projection, then the selection (or the
// whole scene) framed. A value past bottom changes nothing.
void set_standard_view(ViewportRenderer& renderer, StandardView view);
// Frames the selected elements; with none, nothing changes or restarts.
void look_at_selected(ViewportRenderer& renderer);
// Target the origin; distance and height framed over every vertex record.
void look_at_center(ViewportRenderer& renderer);

}  // namespace rulka::render
