#pragma once
// The frame's own list of input events, and taking key presses from it.
//
// Dear ImGui 1.86 has no way to take a key press out of its input, so the
// interface keeps this list beside it: the shell hands the frame its burst of
// events, the frame turns the key and pointer-button presses into a
// `FrameEvents`, and the shortcut stage takes presses from it. A press that is
// taken is marked taken here (no later consume sees it) and is hidden from
// ImGui's widgets for the rest of the frame.
//
// Keys are logical: the character the key produces (letters lower case, the
// shifted symbol of a US layout when Shift is held on a symbol or digit key,
// so Shift+1 is "!" and Shift+, is "<"), or one of the named keys below.
// Keypad digits and operators count as the main-row ones.
//
//   FrameEvents events = frame_events_of(burst);
//   if (consume_key(events, kCommand, U'z')) ...          // toolkit matching
//   if (consume_exact_key(events, U'1', kCtrlOnly)) ...    // exact matching
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rulka::ui {

using Key = char32_t;

// Named keys: control characters where ASCII has one, else private-use code
// points (no text ever produces them).
inline constexpr Key kKeyBackspace = 0x08;
inline constexpr Key kKeyTab = 0x09;
inline constexpr Key kKeyEnter = 0x0D;
inline constexpr Key kKeyEscape = 0x1B;
inline constexpr Key kKeySpace = 0x20;
inline constexpr Key kKeyDelete = 0x7F;
inline constexpr Key kKeyUp = 0xF700;
inline constexpr Key kKeyDown = 0xF701;
inline constexpr Key kKeyLeft = 0xF702;
inline constexpr Key kKeyRight = 0xF703;
inline constexpr Key kKeyHome = 0xF704;
inline constexpr Key kKeyEnd = 0xF705;
inline constexpr Key kKeyPageUp = 0xF706;
inline constexpr Key kKeyPageDown = 0xF707;
inline constexpr Key kKeyInsert = 0xF708;
inline constexpr Key kKeyF1 = 0xF710;  // F1..F12 follow in order

// Five flags, as a modifier pattern or as the state held with a press. On
// this platform the command modifier is Ctrl and `mac_cmd` is the Super key.
struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

inline constexpr Modifiers kNoModifiers{};
inline constexpr Modifiers kCommand{.command = true};
inline constexpr Modifiers kCommandShift{.shift = true, .command = true};
inline constexpr Modifiers kShiftOnly{.shift = true};
inline constexpr Modifiers kCtrlOnly{.ctrl = true};

// The modifiers held, from the four physical ones.
Modifiers held_modifiers(bool ctrl, bool shift, bool alt, bool super);

struct KeyPress {
  Key key = 0;
  Modifiers modifiers;
  bool repeat = false;
  // Index into io.KeysDown[] of the physical key, or -1: what is hidden
  // from ImGui when the press is taken.
  int native_index = -1;
  bool taken = false;
};

struct PointerPress {
  float x = 0.0f;
  float y = 0.0f;
  int button = 0;
};

// One event of the frame in arrival order: a key press or a pointer-button
// press (releases, moves and text are ImGui's business only).
struct FrameEvent {
  enum class Kind : std::uint8_t { key, pointer } kind = Kind::key;
  KeyPress key;
  PointerPress pointer;
};

struct FrameEvents {
  std::vector<FrameEvent> events;
};

// A raw input event as the shell has it: an SDL key code and scan code with
// the pressed, repeat and modifier state (bits 1 Shift, 2 Ctrl, 4 Alt,
// 8 Super), or a pointer button.
struct RawInputEvent {
  enum class Kind : std::uint8_t { key, pointer_button, pointer_move, other } kind = Kind::other;
  int keycode = 0;
  int scancode = 0;
  bool pressed = false;
  bool repeat = false;
  std::uint16_t modifier_bits = 0;
  float x = 0.0f;
  float y = 0.0f;
  int button = 0;
};

// The logical key of an SDL key code with Shift held or not; none for keys
// the interface does not name (modifier keys, media keys...).
std::optional<Key> key_of_sdl_keycode(int keycode, bool shift);

// The key and pointer-button presses of the burst, in order.
FrameEvents frame_events_of(std::span<const RawInputEvent> burst);

// The toolkit's name of a key: "A", "1", "Escape", "Space", "Tab", "Up",
// "F1", or the symbol itself.
std::string key_name(Key key);
// The key a name stands for: a single character (letters either case) or a
// named key ("Up", "F1", "Escape"...); none for unknown names.
std::optional<Key> key_from_name(std::string_view name);

// Toolkit matching: takes the first press of `key` whose modifiers match the
// pattern logically. Alt and Shift must be held when the pattern has them and
// may be held otherwise; with neither Ctrl nor the command modifier in the
// pattern, Ctrl must be up; with either, it must be down; with the Mac
// command key in the pattern, Super must be down and Ctrl as the pattern says.
bool consume_key(FrameEvents& events, Modifiers pattern, Key key);

// Exact matching: the press counts only when its Alt, Ctrl, Shift and
// Super flags equal the pattern's one by one (the command modifier is not
// compared); then the toolkit's consume decides.
bool consume_exact_key(FrameEvents& events, Key key, Modifiers pattern);
// Exact matching with every modifier off.
bool consume_plain_key(FrameEvents& events, Key key);

// Whether an untaken press of `key` is in the list (any modifiers).
bool has_key_press(const FrameEvents& events, Key key);

}  // namespace rulka::ui
