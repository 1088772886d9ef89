#include "platform/keyboard_layout.h"

#include <array>

namespace kelvo::platform {

namespace {

// One row per make code: the character (or the whole word where the high
// byte is not the make code) with no shift, Shift, Ctrl and Alt. A value
// below 100h is a character stored behind the make code itself; FFFFh
// means the combination stores nothing.
struct Row {
  std::uint16_t normal, shift, ctrl, alt;
};
constexpr std::uint16_t kNone = 0xFFFF;

// Make codes 00h to 58h. Letters are handled apart (Caps Lock), the keypad
// too (Num Lock).
constexpr std::array<Row, 0x59> kRows = [] {
  std::array<Row, 0x59> t{};
  for (auto& r : t) r = {kNone, kNone, kNone, kNone};
  t[0x01] = {0x1B, 0x1B, 0x1B, 0x0100};
  const char digits[] = "1234567890";
  const char shifted[] = "!@#$%^&*()";
  for (int i = 0; i < 10; ++i) {
    const auto code = std::uint16_t(0x02 + i);
    t[code] = {std::uint16_t(digits[i]), std::uint16_t(shifted[i]), kNone, std::uint16_t((0x78 + i) << 8)};
  }
  t[0x03].ctrl = 0x0300;  // Ctrl+2: NUL
  t[0x07].ctrl = 0x1E;    // Ctrl+6: RS
  t[0x0C] = {'-', '_', 0x1F, 0x8200};
  t[0x0D] = {'=', '+', kNone, 0x8300};
  t[0x0E] = {0x08, 0x08, 0x7F, 0x0E00};
  t[0x0F] = {0x09, 0x0F00, 0x9400, 0xA500};
  t[0x1A] = {'[', '{', 0x1B, 0x1A00};
  t[0x1B] = {']', '}', 0x1D, 0x1B00};
  t[0x1C] = {0x0D, 0x0D, 0x0A, 0x1C00};
  t[0x27] = {';', ':', kNone, 0x2700};
  t[0x28] = {'\'', '"', kNone, 0x2800};
  t[0x29] = {'`', '~', kNone, 0x2900};
  t[0x2B] = {'\\', '|', 0x1C, 0x2B00};
  t[0x33] = {',', '<', kNone, 0x3300};
  t[0x34] = {'.', '>', kNone, 0x3400};
  t[0x35] = {'/', '?', kNone, 0x3500};
  t[0x37] = {'*', '*', 0x9600, 0x3700};
  t[0x39] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 10; ++i) {  // F1 to F10
    const auto code = std::uint16_t(0x3B + i);
    t[code] = {std::uint16_t(code << 8), std::uint16_t((0x54 + i) << 8), std::uint16_t((0x5E + i) << 8),
               std::uint16_t((0x68 + i) << 8)};
  }
  t[0x57] = {0x8500, 0x8700, 0x8900, 0x8B00};
  t[0x58] = {0x8600, 0x8800, 0x8A00, 0x8C00};
  return t;
}();

// Letters: make code to lower-case character.
constexpr char letter_of(std::uint8_t code) {
  constexpr const char* row1 = "qwertyuiop";  // 10h-19h
  constexpr const char* row2 = "asdfghjkl";   // 1Eh-26h
  constexpr const char* row3 = "zxcvbnm";     // 2Ch-32h
  if (code >= 0x10 && code <= 0x19) return row1[code - 0x10];
  if (code >= 0x1E && code <= 0x26) return row2[code - 0x1E];
  if (code >= 0x2C && code <= 0x32) return row3[code - 0x2C];
  return 0;
}

// The keypad 47h-53h: digit or point with Num Lock, the cursor word without,
// the Ctrl word and the Alt word (Alt+digit composes characters on a real
// BIOS; this one stores nothing for it).
struct PadRow {
  char digit;
  std::uint16_t ctrl;
};
constexpr std::array<PadRow, 13> kPad{{
    {'7', 0x7700}, {'8', 0x8D00}, {'9', 0x8400}, {'-', 0x8E00}, {'4', 0x7300}, {'5', 0x8F00}, {'6', 0x7400},
    {'+', 0x9000}, {'1', 0x7500}, {'2', 0x9100}, {'3', 0x7600}, {'0', 0x9200}, {'.', 0x9300},
}};
// Alt words of the grey cursor block, by make code - 47h.
constexpr std::array<std::uint16_t, 13> kGreyAlt{0x9700, 0x9800, 0x9900, 0, 0x9B00, 0, 0x9D00,
                                                 0,      0x9F00, 0xA000, 0xA100, 0xA200, 0xA300};

std::uint16_t with_code(std::uint8_t code, std::uint16_t v) {
  return v < 0x100 ? std::uint16_t((code << 8) | v) : v;
}

std::optional<std::uint16_t> translate_grey(std::uint8_t code, const ShiftState& s) {
  if (code == 0x1C) return s.alt ? 0xA600 : s.ctrl ? 0xE00A : 0xE00D;  // keypad Enter
  if (code == 0x35) return s.alt ? 0xA400 : s.ctrl ? 0x9500 : 0xE02F;  // keypad slash
  if (code >= 0x47 && code <= 0x53 && code != 0x4A && code != 0x4C && code != 0x4E) {
    const auto i = std::size_t(code - 0x47);
    if (s.alt) return kGreyAlt[i];
    if (s.ctrl) return std::uint16_t((kPad[i].ctrl & 0xFF00) | 0xE0);
    return std::uint16_t((code << 8) | 0xE0);
  }
  return std::nullopt;  // right Ctrl and Alt, Print Screen, fake shifts
}

}  // namespace

std::optional<std::uint16_t> translate_key(std::uint8_t code, bool grey, const ShiftState& s) {
  if (grey) return translate_grey(code, s);
  if (const char letter = letter_of(code)) {
    if (s.alt) return std::uint16_t(code << 8);
    if (s.ctrl) return std::uint16_t((code << 8) | (letter - 'a' + 1));
    const bool upper = s.shift != s.caps_lock;
    return std::uint16_t((code << 8) | std::uint8_t(upper ? letter - 'a' + 'A' : letter));
  }
  if (code >= 0x47 && code <= 0x53) {
    const PadRow& pad = kPad[std::size_t(code - 0x47)];
    if (s.alt) return std::nullopt;
    if (s.ctrl) return pad.ctrl;
    if (pad.digit == '-' || pad.digit == '+') return std::uint16_t((code << 8) | std::uint8_t(pad.digit));
    if (s.num_lock != s.shift) return std::uint16_t((code << 8) | std::uint8_t(pad.digit));
    return std::uint16_t(code << 8);  // cursor keys: character 0 (centre 5 too, as 4C00h)
  }
  if (code >= kRows.size()) return std::nullopt;
  const Row& r = kRows[code];
  const std::uint16_t v = s.alt ? r.alt : s.ctrl ? r.ctrl : s.shift ? r.shift : r.normal;
  if (v == kNone) return std::nullopt;
  return with_code(code, v);
}

std::optional<std::uint16_t> standard_form(std::uint16_t word) {
  const std::uint8_t scan = std::uint8_t(word >> 8);
  const std::uint8_t ch = std::uint8_t(word);
  if (scan == 0xE0) return std::uint16_t(ch == 0x2F ? 0x352F : (0x1C00 | ch));  // keypad Enter, slash
  if (scan > 0x84) return std::nullopt;                                          // enhanced-only keys
  if (ch == 0xE0 && scan != 0) return std::uint16_t(scan << 8);                 // grey cursor keys
  return word;
}

}  // namespace kelvo::platform
