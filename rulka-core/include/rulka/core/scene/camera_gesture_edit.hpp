#pragma once
// Navigating through a scene camera object: an orbit, pan and zoom gesture
// becomes one edit of the camera object's transform and components.
#include <array>
#include <optional>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka {

struct CameraGesture {
  std::array<float, 2> orbit_delta{};  // horizontal, vertical
  std::array<float, 2> pan_delta{};    // horizontal, vertical
  float zoom_factor = 1.0f;            // 1: no zoom
  float orbit_distance = 1.0f;         // used when the camera aims at nothing
  friend bool operator==(const CameraGesture&, const CameraGesture&) = default;
};

// A Batch of SetObjectTransform then SetObjectComponents that orbits the
// camera about its aim target (or turns it in place without one), pans it in
// its view plane and zooms it (dolly for perspective, orthographic size for
// orthographic), keeping its world placement under its parent. Nothing for a
// gesture that does nothing or has non-finite values, a zoom or distance not
// above 0, an object without a camera, or a placement that cannot be built.
std::optional<DocumentEdit> build_object_component_edit(const ProjectModel& model, const Uuid& object_id,
                                                        const CameraGesture& gesture);

}  // namespace rulka
