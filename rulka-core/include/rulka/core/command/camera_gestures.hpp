#pragma once
// Orbit, pan and zoom through a scene camera object. Successive steps of one
// gesture merge into one undo step through the coalescing key (gesture kind,
// camera id); the caller clears the stored key to start a new step.
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/scene/camera_gesture_edit.hpp"

namespace rulka {

// Moves the camera object. Under the animation cursor the gesture starts from
// the posed transform and the camera values shown at the cursor frame; the
// transform is staged or keyed like any transform edit, and when the camera
// already has keys in the cursor's clip, changed camera values are written
// as a key at the cursor frame while its static values stay. No change for a
// gesture that does nothing; a missing object fails with its id.
[[nodiscard]] EditOutcome apply_gesture_transform(Document& document, const Uuid& camera_id,
                                                  const CameraGesture& gesture);

}  // namespace rulka
