#pragma once
// The optional reference picture shown over the viewport.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rulka/base/uuid.hpp"

namespace rulka {

// Immutable bytes shared by every copy (history entries never copy the
// picture). Equality compares the bytes.
struct SharedBytes {
  std::shared_ptr<const std::vector<std::uint8_t>> data;

  SharedBytes() = default;
  explicit SharedBytes(std::vector<std::uint8_t> bytes);

  const std::vector<std::uint8_t>& bytes() const;
  std::size_t size() const { return data ? data->size() : 0; }
  friend bool operator==(const SharedBytes& a, const SharedBytes& b);
};

struct ReferenceImageOverlay {
  Uuid id;
  std::string display_name;
  SharedBytes image_data;
  bool is_visible = true;
  bool is_locked = false;
  float opacity = 0.55f;
  float center_x = 0.5f;
  float center_y = 0.5f;
  float width_fraction = 0.42f;
  friend bool operator==(const ReferenceImageOverlay&, const ReferenceImageOverlay&) = default;
};

// A freshly imported picture: fresh id, visible, unlocked, default placement.
ReferenceImageOverlay new_reference_image_overlay(std::string display_name, std::vector<std::uint8_t> bytes);

// Opacity, centre and width clamped into their ranges (NaN stays NaN).
ReferenceImageOverlay clamp_reference_image_overlay(ReferenceImageOverlay overlay);

}  // namespace rulka
