#pragma once
// The dialogs of the desktop: file dialogs through zenity, message boxes
// and URLs through SDL.
#include "rulka/platform/dialogs.hpp"

struct SDL_Window;

namespace rulka::platform {

// Message boxes marked as owned by the main window are shown over `owner`
// (may be null). The window must outlive the table.
Dialogs desktop_dialogs(SDL_Window* owner);

}  // namespace rulka::platform
