#pragma once
// GUI input as the program's own event list: the window layer turns native
// events into these, the frame takes one burst of them (so a press and its
// release never reach the GUI in one frame) and hands it to the GUI.
#include <cstdint>
#include <optional>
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
  // When it happened, in the window layer's milliseconds; 0 when not known.
  std::uint32_t time_ms = 0;
  friend bool operator==(const GuiEvent&, const GuiEvent&) = default;
};

// Whether a key event is of Shift, Ctrl, Alt or Super itself: scan codes
// 224 to 231, the USB keyboard usages SDL reports for them.
inline bool is_modifier_key(const GuiEvent& event) {
  return event.kind == GuiEventKind::key && event.button >= 224 && event.button <= 231;
}

// The GUI's input time for a frame, in seconds: the time now, or, when the
// frame's burst of input waited in the queue, when its last event happened.
// A quick double click whose presses are drained over several slow frames is
// then still measured between the presses themselves. Never earlier than
// the last frame's time, and always a little later: the GUI needs time to
// pass from frame to frame.
double gui_input_time(double previous, double now, std::optional<double> burst_time);

}  // namespace rulka::platform
