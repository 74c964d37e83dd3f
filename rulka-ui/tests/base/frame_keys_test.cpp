/*
 * Checks how raw input events become a frame's list of key and pointer presses, and how the
 * consume functions match a press and take it off that list. The helpers build key presses and
 * turn them into FrameEvents. The tests then cover key codes, key names, modifier matching,
 * consumption and filtering.
 */
#include "rulka/ui/base/frame_keys.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Bits of RawInputEvent::modifier_bits, combined with |: Shift and Ctrl held together are 1 | 2 =
// 3.
constexpr std::uint16_t kShift = 1, kCtrl = 2, kAlt = 4, kSuper = 8;

RawInputEvent key_press(int keycode, std::uint16_t mods = 0, bool repeat = false) {
  RawInputEvent e;
  e.kind = RawInputEvent::Kind::key;
  e.keycode = keycode;
  e.scancode = -1;
  e.pressed = true;
  e.repeat = repeat;
  e.modifier_bits = mods;
  return e;
}

FrameEvents events_of(std::vector<RawInputEvent> raw) { return frame_events_of(raw); }

TEST(FrameKeys, SdlKeyCodesBecomeLogicalKeys) {
  struct Case {
    int keycode;
    bool shift;
    std::optional<Key> key;
  };
  // SDL sets bit 30 in key codes derived from a scancode, so kp | 89 is keypad 1. The arrow, F1
  // and Shift rows use the same form.
  const int kp = 1 << 30;
  // Shift leaves a letter's key unchanged but turns '1' into '!' and '=' into '+', as on a US
  // layout. The last row is left Shift, a modifier that yields no key of its own.
  const Case cases[] = {
      {'e', false, U'e'},     {'e', true, U'e'},        {'1', false, U'1'},       {'1', true, U'!'},
      {'=', true, U'+'},      {'-', true, U'_'},        {',', true, U'<'},        {'`', true, U'~'},
      {'[', true, U'{'},      {'/', true, U'?'},        {kp | 89, false, U'1'},   {kp | 98, false, U'0'},
      {kp | 87, false, U'+'}, {kp | 87, true, U'+'},    {27, false, kKeyEscape},  {9, false, kKeyTab},
      {' ', true, kKeySpace}, {kp | 82, false, kKeyUp}, {kp | 58, false, kKeyF1}, {kp | 225, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_of_sdl_keycode(c.keycode, c.shift), c.key) << c.keycode << " shift " << c.shift;
  }
}

TEST(FrameKeys, NamesRoundTrip) {
  // kKeyF1 + 11 is F12, the highest function key tested; F13 is rejected below.
  for (Key key : {U'a', U'1', U'[', kKeyEscape, kKeySpace, kKeyTab, kKeyUp, kKeyF1, static_cast<Key>(kKeyF1 + 11)}) {
    EXPECT_EQ(key_from_name(key_name(key)), key) << key_name(key);
  }
  // Names show letters in upper case while the key value is lower case, and parsing takes either
  // case.
  EXPECT_EQ(key_name(U'f'), "F");
  EXPECT_EQ(key_from_name("f"), U'f');
  EXPECT_EQ(key_from_name("F13"), std::nullopt);
  EXPECT_EQ(key_from_name("Nothing"), std::nullopt);
  EXPECT_EQ(key_from_name(""), std::nullopt);
}

TEST(FrameKeys, ToolkitMatchingTakesPressOnce) {
  // The failed match must leave the press in the list, or the kCommand match after it would find
  // nothing.
  FrameEvents events = events_of({key_press('z', kCtrl)});
  EXPECT_FALSE(consume_key(events, kNoModifiers, U'z'));  // Ctrl held, pattern wants it up
  EXPECT_TRUE(consume_key(events, kCommand, U'z'));
  EXPECT_FALSE(consume_key(events, kCommand, U'z'));
}

TEST(FrameKeys, MatchingTable) {
  struct Case {
    std::uint16_t held;
    Modifiers pattern;
    bool toolkit;  // consume_key
    bool exact;    // consume_exact_key
  };
  // With consume_key a missing modifier always fails, while an extra Shift or Alt passes and an
  // extra Ctrl does not. With consume_exact_key any extra modifier fails too.
  const Case cases[] = {
      {0, kNoModifiers, true, true},
      {kShift, kNoModifiers, true, false},  // extra Shift is ignored by the toolkit only
      {kShift, kShiftOnly, true, true},
      {kShift | kCtrl, kShiftOnly, false, false},  // Shift+Ctrl+F is not Shift+F
      {kCtrl, kCtrlOnly, true, true},
      {kCtrl | kShift, kCommand, true, false},  // Ctrl+Shift+S also matches Ctrl+S logically
      {kCtrl, kCommandShift, false, false},
      {kAlt, kNoModifiers, true, false},
      {kSuper, kNoModifiers, true, false},
      {kSuper, Modifiers{.mac_cmd = true}, true, true},
  };
  for (const Case& c : cases) {
    FrameEvents a = events_of({key_press('s', c.held)});
    // Each matcher gets its own copy, because a successful match removes the press.
    FrameEvents b = a;
    EXPECT_EQ(consume_key(a, c.pattern, U's'), c.toolkit) << c.held;
    EXPECT_EQ(consume_exact_key(b, U's', c.pattern), c.exact) << c.held;
  }
}

TEST(FrameKeys, PlainKeyAndOrder) {
  FrameEvents events = events_of({key_press('2'), key_press('e'), key_press('e', kShift)});
  EXPECT_TRUE(has_key_press(events, U'e'));
  EXPECT_TRUE(consume_plain_key(events, U'e'));
  EXPECT_FALSE(consume_plain_key(events, U'e'));  // the Shift+E press is left
  EXPECT_TRUE(consume_exact_key(events, U'e', kShiftOnly));
  EXPECT_FALSE(has_key_press(events, U'e'));
  // The '2' came first but is taken last, so a press can be consumed from anywhere in the list.
  EXPECT_TRUE(consume_plain_key(events, U'2'));
}

// Of the four events, the release and the left Shift press are dropped. The pointer press and the
// repeated 'a' remain in their original order, and the repeat keeps its flag.
TEST(FrameKeys, OnlyPressesEnterTheList) {
  RawInputEvent release = key_press('a');
  release.pressed = false;
  RawInputEvent pointer;
  pointer.kind = RawInputEvent::Kind::pointer_button;
  pointer.pressed = true;
  pointer.x = 10;
  pointer.y = 20;
  RawInputEvent unknown = key_press((1 << 30) | 225);  // left Shift
  FrameEvents events = events_of({release, pointer, unknown, key_press('a', 0, true)});
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[0].kind, FrameEvent::Kind::pointer);
  EXPECT_EQ(events.events[0].pointer.x, 10.0f);
  EXPECT_TRUE(events.events[1].key.repeat);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
