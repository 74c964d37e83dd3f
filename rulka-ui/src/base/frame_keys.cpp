/*
 * Turns raw SDL input into a list of key and pointer presses, then lets callers claim key presses
 * from it. frame_events_of builds the list in arrival order, and the consume functions mark a
 * press as taken, so whoever asks first gets it. A claimed press is also hidden from ImGui's own
 * key state for that frame. key_name and key_from_name convert between keys and their text form,
 * and both rely on the same name table.
 */
#include "rulka/ui/base/frame_keys.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <utility>

namespace rulka::ui {

namespace {

// SDL key codes outside ASCII are a scan code with bit 30 set.
constexpr int kScancodeMask = 1 << 30;
// For example, scan code 82 becomes 0x40000052, the key code that key_of_sdl_keycode maps to Up.
constexpr int sdl_key(int scancode) { return scancode | kScancodeMask; }

// The symbol a US layout gives with Shift held; the layout the shortcuts
// were designed on.
constexpr std::array<std::pair<char32_t, char32_t>, 21> kShifted{{
    {U'1', U'!'},  {U'2', U'@'}, {U'3', U'#'},  {U'4', U'$'}, {U'5', U'%'}, {U'6', U'^'}, {U'7', U'&'},
    {U'8', U'*'},  {U'9', U'('}, {U'0', U')'},  {U'-', U'_'}, {U'=', U'+'}, {U'[', U'{'}, {U']', U'}'},
    {U'\\', U'|'}, {U';', U':'}, {U'\'', U'"'}, {U',', U'<'}, {U'.', U'>'}, {U'/', U'?'}, {U'`', U'~'},
}};

// A linear search from the plain symbol to the shifted one: '1' gives '!'. A key without a pair
// comes back unchanged.
Key shifted(Key key) {
  for (const auto& [plain, with_shift] : kShifted) {
    if (plain == key) return with_shift;
  }
  return key;
}

struct NamedKey {
  Key key;
  std::string_view name;
};
// Searched by key in key_name and by name in key_from_name, so one row serves both directions. F1
// is the only function key listed; F2 to F12 are computed from their distance to kKeyF1.
constexpr std::array<NamedKey, 16> kNamedKeys{{
    {kKeyBackspace, "Backspace"},
    {kKeyTab, "Tab"},
    {kKeyEnter, "Enter"},
    {kKeyEscape, "Escape"},
    {kKeySpace, "Space"},
    {kKeyDelete, "Delete"},
    {kKeyUp, "Up"},
    {kKeyDown, "Down"},
    {kKeyLeft, "Left"},
    {kKeyRight, "Right"},
    {kKeyHome, "Home"},
    {kKeyEnd, "End"},
    {kKeyPageUp, "PageUp"},
    {kKeyPageDown, "PageDown"},
    {kKeyInsert, "Insert"},
    {kKeyF1, "F1"},
}};

// Appends one to four bytes, six bits of the code point in each byte after the first. U+20AC takes
// the three-byte branch and becomes E2 82 AC. Expects a valid code point.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Extra Alt or Shift is tolerated, because a symbol such as '+' may need Shift just to be typed.
// Ctrl and command are stricter: a pattern that names neither refuses a press made with them, so
// plain S does not fire on Ctrl+S.
bool logically_matches(const Modifiers& held, const Modifiers& pattern) {
  if (pattern.alt && !held.alt) return false;
  if (pattern.shift && !held.shift) return false;
  // A mac_cmd pattern is decided here: Ctrl must then agree both ways, and the command flag is not
  // consulted.
  if (pattern.mac_cmd) return held.mac_cmd && pattern.ctrl == held.ctrl;
  if (!pattern.ctrl && !pattern.command) return !held.ctrl && !held.command;
  if (pattern.ctrl && !held.ctrl) return false;
  if (pattern.command && !held.command) return false;
  return true;
}

// Hides a taken press from ImGui's widgets for the rest of the frame: the
// key then looks held since before this frame, neither pressed nor
// repeating.
//
// ImGui reads one key before any widget does: Tab, in NewFrame, where it
// starts moving the keyboard focus to the next field of the window last
// clicked (a text field it reaches becomes active in the next frame). A Tab
// taken here must not do that as well: its move is called off.
void hide_from_imgui(int native_index) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (native_index < 0 || context == nullptr) return;
  ImGuiIO& io = context->IO;
  // The scan code indexes ImGui's key arrays directly, so one past their end has no state to hide.
  if (native_index >= IM_ARRAYSIZE(io.KeysDownDuration)) return;
  // A negative duration means the key is up, and it is left alone. Zero would read as a fresh
  // press, and a value above KeyRepeatDelay could repeat; half the delay is neither. With a delay
  // of 0.25 s the key looks held for 0.125 s.
  if (io.KeysDownDuration[native_index] >= 0.0f) io.KeysDownDuration[native_index] = io.KeyRepeatDelay * 0.5f;
  // The Tabbing flag is tested as well, so that a move submitted for another reason, such as an
  // arrow key, is not cancelled.
  if (native_index == io.KeyMap[ImGuiKey_Tab] && context->NavMoveSubmitted &&
      (context->NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0) {
    ImGui::NavMoveRequestCancel();
  }
}

}  // namespace

// Ctrl sets both ctrl and command, so a pattern written with either one matches a Ctrl press. The
// super key sets mac_cmd alone.
Modifiers held_modifiers(bool ctrl, bool shift, bool alt, bool super) {
  return Modifiers{.alt = alt, .ctrl = ctrl, .shift = shift, .mac_cmd = super, .command = ctrl};
}

// Letters stay lower case whatever Shift is, and Shift is reported through the modifiers. Other
// printable keys already have Shift applied: '=' with Shift returns '+'. A key code with no
// mapping gives nullopt.
std::optional<Key> key_of_sdl_keycode(int keycode, bool shift) {
  if (keycode >= 'a' && keycode <= 'z') return static_cast<Key>(keycode);
  if (keycode == kKeyBackspace || keycode == kKeyTab || keycode == kKeyEscape || keycode == kKeyDelete) {
    return static_cast<Key>(keycode);
  }
  if (keycode == '\r') return kKeyEnter;
  if (keycode == ' ') return kKeySpace;
  if (keycode > ' ' && keycode < 0x7F) {
    const Key key = static_cast<Key>(keycode);
    return shift ? shifted(key) : key;
  }
  // Keypad: digits count as main-row digits, operators as their symbols.
  constexpr int kKeypad1 = 89, kKeypad0 = 98;
  // Scan codes 89 to 97 are keypad 1 to 9, so 91 gives '1' + 2 = '3'. Keypad 0 follows 9 at 98 and
  // needs its own case below.
  if (keycode >= sdl_key(kKeypad1) && keycode <= sdl_key(kKeypad1 + 8)) {
    return static_cast<Key>(U'1' + (keycode - sdl_key(kKeypad1)));
  }
  switch (keycode) {
    case sdl_key(kKeypad0): return U'0';
    case sdl_key(84): return U'/';
    case sdl_key(85): return U'*';
    case sdl_key(86): return U'-';
    case sdl_key(87): return U'+';
    case sdl_key(88): return kKeyEnter;
    case sdl_key(99): return U'.';
    case sdl_key(103): return U'=';
    case sdl_key(73): return kKeyInsert;
    case sdl_key(74): return kKeyHome;
    case sdl_key(75): return kKeyPageUp;
    case sdl_key(77): return kKeyEnd;
    case sdl_key(78): return kKeyPageDown;
    case sdl_key(79): return kKeyRight;
    case sdl_key(80): return kKeyLeft;
    case sdl_key(81): return kKeyDown;
    case sdl_key(82): return kKeyUp;
    default: break;
  }
  constexpr int kF1 = 58;
  // Scan codes 58 to 69 map onto twelve consecutive keys from kKeyF1; 62 gives kKeyF1 + 4, which
  // is F5.
  if (keycode >= sdl_key(kF1) && keycode <= sdl_key(kF1 + 11)) {
    return static_cast<Key>(kKeyF1 + static_cast<Key>(keycode - sdl_key(kF1)));
  }
  return std::nullopt;
}

FrameEvents frame_events_of(std::span<const RawInputEvent> burst) {
  FrameEvents out;
  for (const RawInputEvent& raw : burst) {
    // Releases are dropped, so the list holds presses and key repeats alone.
    if (!raw.pressed) continue;
    if (raw.kind == RawInputEvent::Kind::pointer_button) {
      FrameEvent event;
      event.kind = FrameEvent::Kind::pointer;
      event.pointer = PointerPress{raw.x, raw.y, raw.button};
      out.events.push_back(event);
      continue;
    }
    if (raw.kind != RawInputEvent::Kind::key) continue;
    // Modifier bits are 1 for Shift, 2 for Ctrl, 4 for Alt and 8 for super. Shift is read first
    // because it also affects which key the code maps to.
    const bool shift = (raw.modifier_bits & 1) != 0;
    const std::optional<Key> key = key_of_sdl_keycode(raw.keycode, shift);
    if (!key) continue;
    FrameEvent event;
    event.kind = FrameEvent::Kind::key;
    event.key.key = *key;
    event.key.modifiers =
        held_modifiers((raw.modifier_bits & 2) != 0, shift, (raw.modifier_bits & 4) != 0, (raw.modifier_bits & 8) != 0);
    event.key.repeat = raw.repeat;
    // The scan code is kept so that consume_key can later find this key in ImGui's arrays.
    event.key.native_index = raw.scancode;
    out.events.push_back(event);
  }
  return out;
}

std::string key_name(Key key) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) return std::string(named.name);
  }
  // F1 was found in the table above, so the range starts after it; kKeyF1 + 4 gives "F5".
  if (key > kKeyF1 && key < kKeyF1 + 12) {
    std::string name(1, 'F');
    name += std::to_string(key - kKeyF1 + 1);
    return name;
  }
  // Letters are shown in upper case, and key_from_name lowers them again, so a name survives the
  // round trip.
  if (key >= U'a' && key <= U'z') key = key - U'a' + U'A';
  std::string out;
  append_utf8(out, key);
  return out;
}

std::optional<Key> key_from_name(std::string_view name) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == name) return named.key;
  }
  // The minimum of two characters leaves a lone "F" to the letter rule below. "F12" parses to 12;
  // "F0", "F13" and "Fx" give nullopt.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int number = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number >= 1 && number <= 12) return static_cast<Key>(kKeyF1 + static_cast<Key>(number - 1));
    return std::nullopt;
  }
  if (name.size() != 1) return std::nullopt;
  const char c = name[0];
  if (c >= 'A' && c <= 'Z') return static_cast<Key>(c - 'A' + 'a');
  // A literal space is refused, since that key is spelled "Space".
  if (c > ' ' && c < 0x7F) return static_cast<Key>(c);
  return std::nullopt;
}

// Takes the first untaken press that matches and stops, so two presses of one key within a frame
// need two calls. Returns false, with nothing changed, when none matches.
bool consume_key(FrameEvents& events, Modifiers pattern, Key key) {
  for (FrameEvent& event : events.events) {
    if (event.kind != FrameEvent::Kind::key || event.key.taken || event.key.key != key) continue;
    if (!logically_matches(event.key.modifiers, pattern)) continue;
    event.key.taken = true;
    hide_from_imgui(event.key.native_index);
    return true;
  }
  return false;
}

// Goes ahead only if an untaken press of the key has exactly these Alt, Ctrl, Shift and mac_cmd
// states. A lone Shift+Tab would satisfy consume_key with an empty pattern but is refused here.
bool consume_exact_key(FrameEvents& events, Key key, Modifiers pattern) {
  bool exact = false;
  for (const FrameEvent& event : events.events) {
    if (event.kind != FrameEvent::Kind::key || event.key.taken || event.key.key != key) continue;
    const Modifiers& held = event.key.modifiers;
    if (held.alt == pattern.alt && held.ctrl == pattern.ctrl && held.shift == pattern.shift &&
        held.mac_cmd == pattern.mac_cmd) {
      exact = true;
      break;
    }
  }
  return exact && consume_key(events, pattern, key);
}

bool consume_plain_key(FrameEvents& events, Key key) { return consume_exact_key(events, key, kNoModifiers); }

// Looks without taking and ignores modifiers, so a later consume call can still claim the press.
bool has_key_press(const FrameEvents& events, Key key) {
  for (const FrameEvent& event : events.events) {
    if (event.kind == FrameEvent::Kind::key && !event.key.taken && event.key.key == key) return true;
  }
  return false;
}

}  // namespace rulka::ui
