/*
 * Creates a reference image overlay with a fresh id from a name and image bytes, and limits an
 * overlay's opacity, centre and width to fixed ranges.
 */
#include "rulka/core/document/reference_image.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/id_source.hpp"

namespace rulka {

ReferenceImageOverlay new_reference_image_overlay(std::string display_name, std::vector<std::uint8_t> bytes) {
  ReferenceImageOverlay overlay;
  overlay.id = new_uuid();
  overlay.display_name = std::move(display_name);
  overlay.image_data = SharedBytes(std::move(bytes));
  return overlay;
}

namespace {
// min(upper, max(lower, value)) with NaN passing through.
float clamp_keep_nan(float value, float lower, float upper) {
  // Without this test a NaN would become the lower bound, since `std::max(lower, NaN)` returns its
  // first argument.
  if (std::isnan(value)) return value;
  return std::min(upper, std::max(lower, value));
}
}  // namespace

ReferenceImageOverlay clamp_reference_image_overlay(ReferenceImageOverlay overlay) {
  overlay.opacity = clamp_keep_nan(overlay.opacity, 0.05f, 1.0f);
  // The centre may lie up to a quarter outside 0 to 1, so 1.5 becomes 1.25.
  overlay.center_x = clamp_keep_nan(overlay.center_x, -0.25f, 1.25f);
  overlay.center_y = clamp_keep_nan(overlay.center_y, -0.25f, 1.25f);
  overlay.width_fraction = clamp_keep_nan(overlay.width_fraction, 0.08f, 1.2f);
  return overlay;
}

}  // namespace rulka
