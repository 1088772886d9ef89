/*
 * Maps host keys, given as SDL scancodes, to the emulated PC keyboard's keys. A list of scancode
 * and key pairs is turned during compilation into an array indexed by scancode, so each lookup is
 * one range check and one array read. Any scancode not in the list, including those in range that
 * no pair names, gives nullopt. Both the backslash key and the non-US backslash key become the
 * same PC key.
 */
#include "frontend/sdl_keys.h"

#include <array>
#include <utility>

namespace kelvo::frontend {
namespace {

using platform::Key;

// If a scancode were listed twice, the later pair would win, because the table is filled in list
// order. Both backslash scancodes deliberately give Key::Backslash. Each scancode must be below
// SDL_NUM_SCANCODES, since it is used directly as an array index in a constant expression.
constexpr std::pair<SDL_Scancode, Key> kKeys[] = {
    {SDL_SCANCODE_ESCAPE, Key::Esc},
    {SDL_SCANCODE_1, Key::Digit1},
    {SDL_SCANCODE_2, Key::Digit2},
    {SDL_SCANCODE_3, Key::Digit3},
    {SDL_SCANCODE_4, Key::Digit4},
    {SDL_SCANCODE_5, Key::Digit5},
    {SDL_SCANCODE_6, Key::Digit6},
    {SDL_SCANCODE_7, Key::Digit7},
    {SDL_SCANCODE_8, Key::Digit8},
    {SDL_SCANCODE_9, Key::Digit9},
    {SDL_SCANCODE_0, Key::Digit0},
    {SDL_SCANCODE_MINUS, Key::Minus},
    {SDL_SCANCODE_EQUALS, Key::Equals},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_Q, Key::Q},
    {SDL_SCANCODE_W, Key::W},
    {SDL_SCANCODE_E, Key::E},
    {SDL_SCANCODE_R, Key::R},
    {SDL_SCANCODE_T, Key::T},
    {SDL_SCANCODE_Y, Key::Y},
    {SDL_SCANCODE_U, Key::U},
    {SDL_SCANCODE_I, Key::I},
    {SDL_SCANCODE_O, Key::O},
    {SDL_SCANCODE_P, Key::P},
    {SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket},
    {SDL_SCANCODE_RETURN, Key::Enter},
    {SDL_SCANCODE_LCTRL, Key::LeftCtrl},
    {SDL_SCANCODE_A, Key::A},
    {SDL_SCANCODE_S, Key::S},
    {SDL_SCANCODE_D, Key::D},
    {SDL_SCANCODE_F, Key::F},
    {SDL_SCANCODE_G, Key::G},
    {SDL_SCANCODE_H, Key::H},
    {SDL_SCANCODE_J, Key::J},
    {SDL_SCANCODE_K, Key::K},
    {SDL_SCANCODE_L, Key::L},
    {SDL_SCANCODE_SEMICOLON, Key::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, Key::Apostrophe},
    {SDL_SCANCODE_GRAVE, Key::Backquote},
    {SDL_SCANCODE_LSHIFT, Key::LeftShift},
    {SDL_SCANCODE_BACKSLASH, Key::Backslash},
    {SDL_SCANCODE_NONUSBACKSLASH, Key::Backslash},
    {SDL_SCANCODE_Z, Key::Z},
    {SDL_SCANCODE_X, Key::X},
    {SDL_SCANCODE_C, Key::C},
    {SDL_SCANCODE_V, Key::V},
    {SDL_SCANCODE_B, Key::B},
    {SDL_SCANCODE_N, Key::N},
    {SDL_SCANCODE_M, Key::M},
    {SDL_SCANCODE_COMMA, Key::Comma},
    {SDL_SCANCODE_PERIOD, Key::Period},
    {SDL_SCANCODE_SLASH, Key::Slash},
    {SDL_SCANCODE_RSHIFT, Key::RightShift},
    {SDL_SCANCODE_KP_MULTIPLY, Key::KpMultiply},
    {SDL_SCANCODE_LALT, Key::LeftAlt},
    {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_CAPSLOCK, Key::CapsLock},
    {SDL_SCANCODE_F1, Key::F1},
    {SDL_SCANCODE_F2, Key::F2},
    {SDL_SCANCODE_F3, Key::F3},
    {SDL_SCANCODE_F4, Key::F4},
    {SDL_SCANCODE_F5, Key::F5},
    {SDL_SCANCODE_F6, Key::F6},
    {SDL_SCANCODE_F7, Key::F7},
    {SDL_SCANCODE_F8, Key::F8},
    {SDL_SCANCODE_F9, Key::F9},
    {SDL_SCANCODE_F10, Key::F10},
    {SDL_SCANCODE_F11, Key::F11},
    {SDL_SCANCODE_F12, Key::F12},
    {SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, Key::ScrollLock},
    {SDL_SCANCODE_KP_7, Key::Kp7},
    {SDL_SCANCODE_KP_8, Key::Kp8},
    {SDL_SCANCODE_KP_9, Key::Kp9},
    {SDL_SCANCODE_KP_MINUS, Key::KpMinus},
    {SDL_SCANCODE_KP_4, Key::Kp4},
    {SDL_SCANCODE_KP_5, Key::Kp5},
    {SDL_SCANCODE_KP_6, Key::Kp6},
    {SDL_SCANCODE_KP_PLUS, Key::KpPlus},
    {SDL_SCANCODE_KP_1, Key::Kp1},
    {SDL_SCANCODE_KP_2, Key::Kp2},
    {SDL_SCANCODE_KP_3, Key::Kp3},
    {SDL_SCANCODE_KP_0, Key::Kp0},
    {SDL_SCANCODE_KP_PERIOD, Key::KpPeriod},
    // Grey keys.
    {SDL_SCANCODE_KP_ENTER, Key::KpEnter},
    {SDL_SCANCODE_RCTRL, Key::RightCtrl},
    {SDL_SCANCODE_KP_DIVIDE, Key::KpDivide},
    {SDL_SCANCODE_PRINTSCREEN, Key::PrintScreen},
    {SDL_SCANCODE_RALT, Key::RightAlt},
    {SDL_SCANCODE_HOME, Key::Home},
    {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_PAGEUP, Key::PageUp},
    {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_RIGHT, Key::Right},
    {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_DOWN, Key::Down},
    {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
    {SDL_SCANCODE_INSERT, Key::Insert},
    {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_PAUSE, Key::Pause},
};

// Indexed by scancode: SDL numbers them densely from 0.
struct KeyTable {
  // Each slot starts as nullopt, so any scancode that no pair mentions reads back as "no key".
  std::array<std::optional<Key>, SDL_NUM_SCANCODES> by_scancode{};
  constexpr KeyTable() {
    // Walks the pairs in order and stores each key at its scancode's slot; a repeated scancode is
    // simply overwritten.
    for (const auto& [sc, key] : kKeys) by_scancode[sc] = key;
  }
};

// A constexpr object: the whole table is built by the compiler, and nothing runs at startup to
// fill it.
constexpr KeyTable kTable;

}  // namespace

std::optional<platform::Key> pc_key_for(SDL_Scancode scancode) {
  // Guards against values outside the array, such as SDL_NUM_SCANCODES itself or a negative value
  // cast into the enum. SDL_SCANCODE_UNKNOWN (0) is in range and passes, then reads its empty
  // slot.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
  // For example, SDL_SCANCODE_A is 4, so slot 4 holds Key::A.
  return kTable.by_scancode[scancode];
}

}  // namespace kelvo::frontend
