#pragma once
// Records the timeline keeps in UiState between frames: a key drag in
// progress and the key clipboard.
#include <cstdint>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/document/animation.hpp"

namespace rulka::ui {

// A key drag in progress. Every frame of the drag starts again from the
// library as it was when the drag began, so keys passed over come back and
// the whole drag stays one undo step.
struct KeyDragRecord {
  AnimationLibrary library;        // snapshot at drag start
  IdSet keys;                      // the keys being dragged
  std::int32_t grabbed_frame = 0;  // frame of the grabbed key at drag start
  Uuid grabbed_key;                // the key under the pointer
};

// One copied key: channel, value, interpolation and its frame after the
// earliest copied key. Not tied to the object it came from.
using ClipboardKey = CopiedKey;

}  // namespace rulka::ui
