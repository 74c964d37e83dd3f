#pragma once
// A redraw request from another thread. EventLoop::request_redraw is for the
// main thread only; this one posts an event that the loop turns into that
// request, and wakes a loop that sleeps until the next event.
#include "rulka/platform/window.hpp"

namespace rulka::platform {

// Any thread. Nothing happens when no event loop runs.
void request_redraw_from_any_thread(WindowId window);

}  // namespace rulka::platform
