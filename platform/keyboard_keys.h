// The keys of a US 101/102-key keyboard as the host names them, and the scan
// code set 1 bytes the keyboard sends for them.
//
// A Key's value is its make code in the low byte; bit 8 marks a grey key,
// which the keyboard sends behind an E0h prefix (make and break alike). Pause
// has a sequence of its own: E1h 1Dh 45h E1h 9Dh C5h on press, nothing on
// release, no typematic repeat. Print Screen sends E0h 2Ah E0h 37h and
// E0h B7h E0h AAh: the grey key inside a fake Shift.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvo::platform {

enum class Key : std::uint16_t {
  Esc = 0x01,
  Digit1 = 0x02, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
  Minus = 0x0C, Equals = 0x0D, Backspace = 0x0E, Tab = 0x0F,
  Q = 0x10, W, E, R, T, Y, U, I, O, P,
  LeftBracket = 0x1A, RightBracket = 0x1B, Enter = 0x1C, LeftCtrl = 0x1D,
  A = 0x1E, S, D, F, G, H, J, K, L,
  Semicolon = 0x27, Apostrophe = 0x28, Backquote = 0x29, LeftShift = 0x2A, Backslash = 0x2B,
  Z = 0x2C, X, C, V, B, N, M,
  Comma = 0x33, Period = 0x34, Slash = 0x35, RightShift = 0x36, KpMultiply = 0x37,
  LeftAlt = 0x38, Space = 0x39, CapsLock = 0x3A,
  F1 = 0x3B, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  NumLock = 0x45, ScrollLock = 0x46,
  Kp7 = 0x47, Kp8 = 0x48, Kp9 = 0x49, KpMinus = 0x4A, Kp4 = 0x4B, Kp5 = 0x4C, Kp6 = 0x4D,
  KpPlus = 0x4E, Kp1 = 0x4F, Kp2 = 0x50, Kp3 = 0x51, Kp0 = 0x52, KpPeriod = 0x53,
  F11 = 0x57, F12 = 0x58,

  // Grey keys: E0h, then the code of their keypad or main-block twin.
  KpEnter = 0x11C, RightCtrl = 0x11D, KpDivide = 0x135, PrintScreen = 0x137, RightAlt = 0x138,
  Home = 0x147, Up = 0x148, PageUp = 0x149, Left = 0x14B, Right = 0x14D,
  End = 0x14F, Down = 0x150, PageDown = 0x151, Insert = 0x152, Delete = 0x153,

  Pause = 0x245,
};

inline constexpr std::uint16_t kGreyKeyFlag = 0x100;
inline constexpr std::uint16_t kPauseKeyFlag = 0x200;

constexpr std::uint8_t make_code(Key key) { return std::uint8_t(std::uint16_t(key) & 0xFF); }
constexpr bool is_grey(Key key) { return (std::uint16_t(key) & kGreyKeyFlag) != 0; }

// The bytes the keyboard sends when the key goes down (or repeats) and when
// it comes up.
std::vector<std::uint8_t> make_bytes(Key key);
std::vector<std::uint8_t> break_bytes(Key key);

// The key script's names: esc, enter, up, down, left, right, space, tab,
// f1 to f12, numlock, kpminus, kpplus, scrolllock, pause, a to z, 0 to 9,
// a raw make code written 0x01 to 0x7f, and a few more (backspace,
// home, end, pgup, pgdn, insert, delete, kpenter, lshift, rshift, lctrl,
// lalt, capslock). Lower case; nullopt for anything else.
std::optional<Key> key_by_name(std::string_view name);

// The main-block (not grey) key whose make code is `code`, 01h to 7Fh; so a
// script's "0x1c" is Enter. Codes no key sends still name a Key: the
// keyboard sends them as they are.
std::optional<Key> key_by_make_code(std::uint8_t code);

}  // namespace kelvo::platform
