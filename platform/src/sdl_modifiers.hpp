#pragma once
// SDL's modifier keys as the program's modifier bits (gui_input.hpp), for
// the event loop and the GUI back end alike.
#include <SDL.h>

#include <cstdint>

#include "rulka/platform/gui_input.hpp"

namespace rulka::platform {

inline std::uint16_t modifier_bits(Uint16 mods) {
  std::uint16_t bits = 0;
  if ((mods & KMOD_SHIFT) != 0) bits |= kModShift;
  if ((mods & KMOD_CTRL) != 0) bits |= kModCtrl;
  if ((mods & KMOD_ALT) != 0) bits |= kModAlt;
  if ((mods & KMOD_GUI) != 0) bits |= kModSuper;
  return bits;
}

}  // namespace rulka::platform
