#pragma once
// GUI input as the program's own event list: the window layer turns native
// events into these, the frame takes one burst of them (so a press and its
// release never reach the GUI in one frame) and hands it to the GUI.
#include <cstdint>
#include <string>

namespace rulka::platform {

enum class GuiEventKind : std::uint8_t {
  pointer_moved,   // x, y in points
  pointer_button,  // button (0 primary, 1 secondary, 2 middle), pressed, x, y
  pointer_left,    // the pointer left the window
  wheel,           // x, y in notches
  key,             // key: the layout's key code; button: the scan code; pressed, repeat, modifiers
  text,            // UTF-8 text typed
  focus,           // pressed: the window gained focus
};

// Modifier bits.
inline constexpr std::uint16_t kModShift = 1;
inline constexpr std::uint16_t kModCtrl = 2;
inline constexpr std::uint16_t kModAlt = 4;
inline constexpr std::uint16_t kModSuper = 8;

struct GuiEvent {
  GuiEventKind kind = GuiEventKind::pointer_moved;
  float x = 0.0f;
  float y = 0.0f;
  int button = 0;
  int key = 0;
  bool pressed = false;
  bool repeat = false;
  std::uint16_t modifiers = 0;
  std::string text{};
  friend bool operator==(const GuiEvent&, const GuiEvent&) = default;
};

}  // namespace rulka::platform
