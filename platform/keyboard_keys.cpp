/*
 * Turns Key values into scan code set 1 byte sequences and key-script names into Key values.
 * make_bytes and break_bytes put an E0h before grey keys and give Pause and Print Screen their own
 * sequences. key_by_name tries single letters and digits, then f1 to f9, then 0x hex make codes,
 * then the named table.
 */
#include "platform/keyboard_keys.h"

#include <array>
#include <utility>

namespace kelvo::platform {

std::vector<std::uint8_t> make_bytes(Key key) {
  if (key == Key::Pause) return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  // Print Screen comes wrapped in a fake left Shift, as the keyboard sends it.
  if (key == Key::PrintScreen) return {0xE0, 0x2A, 0xE0, 0x37};
  // Up (148h) gives E0h 48h.
  if (is_grey(key)) return {0xE0, make_code(key)};
  return {make_code(key)};
}

std::vector<std::uint8_t> break_bytes(Key key) {
  if (key == Key::Pause) return {};
  if (key == Key::PrintScreen) return {0xE0, 0xB7, 0xE0, 0xAA};
  // The break is the make code with bit 7 set: Up breaks as E0h C8h.
  const std::uint8_t code = std::uint8_t(make_code(key) | 0x80);
  if (is_grey(key)) return {0xE0, code};
  return {code};
}

namespace {
// f10 to f12 sit in this table because the two-character rule only covers f1 to f9.
constexpr std::array<std::pair<std::string_view, Key>, 33> kNamedKeys{{
    {"esc", Key::Esc},           {"enter", Key::Enter},         {"up", Key::Up},
    {"down", Key::Down},         {"left", Key::Left},           {"right", Key::Right},
    {"space", Key::Space},       {"tab", Key::Tab},             {"f10", Key::F10},
    {"f11", Key::F11},           {"f12", Key::F12},             {"numlock", Key::NumLock},
    {"kpminus", Key::KpMinus},   {"kpplus", Key::KpPlus},       {"scrolllock", Key::ScrollLock},
    {"pause", Key::Pause},       {"backspace", Key::Backspace}, {"home", Key::Home},
    {"end", Key::End},           {"pgup", Key::PageUp},         {"pgdn", Key::PageDown},
    {"insert", Key::Insert},     {"delete", Key::Delete},       {"kpenter", Key::KpEnter},
    {"lshift", Key::LeftShift},  {"rshift", Key::RightShift},   {"lctrl", Key::LeftCtrl},
    {"rctrl", Key::RightCtrl},   {"lalt", Key::LeftAlt},        {"ralt", Key::RightAlt},
    {"capslock", Key::CapsLock}, {"kpdivide", Key::KpDivide},   {"kpmultiply", Key::KpMultiply},
}};

// Letters in alphabetical order; their make codes follow the rows of the keyboard.
constexpr std::array<Key, 26> kLetters{Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G, Key::H, Key::I,
                                       Key::J, Key::K, Key::L, Key::M, Key::N, Key::O, Key::P, Key::Q, Key::R,
                                       Key::S, Key::T, Key::U, Key::V, Key::W, Key::X, Key::Y, Key::Z};

// One or two hex digits in either case: "3f" gives 3Fh; empty, longer or non-hex input gives
// nullopt.
std::optional<unsigned> hex_byte(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  unsigned v = 0;
  for (char c : digits) {
    v <<= 4;
    if (c >= '0' && c <= '9') v |= unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
    else return std::nullopt;
  }
  return v;
}
}  // namespace

std::optional<Key> key_by_make_code(std::uint8_t code) {
  // 0 and codes with bit 7 set are refused, since set 1 uses bit 7 for breaks.
  if (code == 0 || code > 0x7F) return std::nullopt;
  return Key(code);
}

std::optional<Key> key_by_name(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    // Letters go through kLetters because make codes follow keyboard rows; digits 1-9 run on from
    // Digit1 and 0 follows 9.
    if (c >= 'a' && c <= 'z') return kLetters[std::size_t(c - 'a')];
    if (c == '0') return Key::Digit0;
    if (c >= '1' && c <= '9') return Key(std::uint16_t(Key::Digit1) + std::uint16_t(c - '1'));
    return std::nullopt;
  }
  if (name.size() == 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9')
    return Key(std::uint16_t(Key::F1) + std::uint16_t(name[1] - '1'));
  // "0x1c" names Enter; bit 8 is never set here, so no grey key is reachable this way.
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    const auto v = hex_byte(name.substr(2));
    if (!v) return std::nullopt;
    return key_by_make_code(std::uint8_t(*v));
  }
  for (const auto& [n, key] : kNamedKeys)
    if (n == name) return key;
  return std::nullopt;
}

}  // namespace kelvo::platform
