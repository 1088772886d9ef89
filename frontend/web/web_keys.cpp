/*
 * Maps browser KeyboardEvent.code names to the emulated PC's keys through one fixed table searched
 * in order, and tells which keys the reader answers so the page can hold back the browser's own
 * action. The two lookups share no state; each is a linear scan of a small constant array.
 */
#include "frontend/web/web_keys.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kelvo::frontend::web {
namespace {

using platform::Key;

// Pairs each KeyboardEvent.code with its PC key. Several codes may name one key: Backslash and
// IntlBackslash both give Key::Backslash. Each name appears once, so the first match in a search
// is the only one, and a code missing from the table has no PC key.
constexpr std::pair<std::string_view, Key> kKeys[] = {
    {"Escape", Key::Esc},
    {"Digit1", Key::Digit1},
    {"Digit2", Key::Digit2},
    {"Digit3", Key::Digit3},
    {"Digit4", Key::Digit4},
    {"Digit5", Key::Digit5},
    {"Digit6", Key::Digit6},
    {"Digit7", Key::Digit7},
    {"Digit8", Key::Digit8},
    {"Digit9", Key::Digit9},
    {"Digit0", Key::Digit0},
    {"Minus", Key::Minus},
    {"Equal", Key::Equals},
    {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},
    {"KeyQ", Key::Q},
    {"KeyW", Key::W},
    {"KeyE", Key::E},
    {"KeyR", Key::R},
    {"KeyT", Key::T},
    {"KeyY", Key::Y},
    {"KeyU", Key::U},
    {"KeyI", Key::I},
    {"KeyO", Key::O},
    {"KeyP", Key::P},
    {"BracketLeft", Key::LeftBracket},
    {"BracketRight", Key::RightBracket},
    {"Enter", Key::Enter},
    {"ControlLeft", Key::LeftCtrl},
    {"KeyA", Key::A},
    {"KeyS", Key::S},
    {"KeyD", Key::D},
    {"KeyF", Key::F},
    {"KeyG", Key::G},
    {"KeyH", Key::H},
    {"KeyJ", Key::J},
    {"KeyK", Key::K},
    {"KeyL", Key::L},
    {"Semicolon", Key::Semicolon},
    {"Quote", Key::Apostrophe},
    {"Backquote", Key::Backquote},
    {"ShiftLeft", Key::LeftShift},
    {"Backslash", Key::Backslash},
    {"IntlBackslash", Key::Backslash},
    {"KeyZ", Key::Z},
    {"KeyX", Key::X},
    {"KeyC", Key::C},
    {"KeyV", Key::V},
    {"KeyB", Key::B},
    {"KeyN", Key::N},
    {"KeyM", Key::M},
    {"Comma", Key::Comma},
    {"Period", Key::Period},
    {"Slash", Key::Slash},
    {"ShiftRight", Key::RightShift},
    {"NumpadMultiply", Key::KpMultiply},
    {"AltLeft", Key::LeftAlt},
    {"Space", Key::Space},
    {"CapsLock", Key::CapsLock},
    {"F1", Key::F1},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
    {"NumLock", Key::NumLock},
    {"ScrollLock", Key::ScrollLock},
    {"Numpad7", Key::Kp7},
    {"Numpad8", Key::Kp8},
    {"Numpad9", Key::Kp9},
    {"NumpadSubtract", Key::KpMinus},
    {"Numpad4", Key::Kp4},
    {"Numpad5", Key::Kp5},
    {"Numpad6", Key::Kp6},
    {"NumpadAdd", Key::KpPlus},
    {"Numpad1", Key::Kp1},
    {"Numpad2", Key::Kp2},
    {"Numpad3", Key::Kp3},
    {"Numpad0", Key::Kp0},
    {"NumpadDecimal", Key::KpPeriod},
    // Grey keys.
    {"NumpadEnter", Key::KpEnter},
    {"ControlRight", Key::RightCtrl},
    {"NumpadDivide", Key::KpDivide},
    {"PrintScreen", Key::PrintScreen},
    {"AltRight", Key::RightAlt},
    {"Home", Key::Home},
    {"ArrowUp", Key::Up},
    {"PageUp", Key::PageUp},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"End", Key::End},
    {"ArrowDown", Key::Down},
    {"PageDown", Key::PageDown},
    {"Insert", Key::Insert},
    {"Delete", Key::Delete},
    {"Pause", Key::Pause},
};

// The keys of the reader's key table, and Tab, which would move the focus
// off the page.
constexpr Key kReaderKeys[] = {
    Key::Esc, Key::Enter, Key::Up,     Key::Down,   Key::Left, Key::Right, Key::Space, Key::NumLock,
    Key::KpMinus, Key::KpPlus, Key::F1, Key::F2,    Key::F3,   Key::F4,    Key::F5,    Key::F6,
    Key::F7,  Key::F8,    Key::F9,     Key::F10,   Key::F11,  Key::F12,   Key::Tab,   Key::Backspace,
};

}  // namespace

// Compares code against every name in turn, case-sensitively, and returns the key of the first
// that matches; an unknown code such as "MetaLeft" gives nullopt.
std::optional<platform::Key> pc_key_for_code(std::string_view code) {
  for (const auto& [name, key] : kKeys)
    if (name == code) return key;
  // Reached for codes of keys a PC keyboard lacks; kelvo_key answers those with -1.
  return std::nullopt;
}

// Linear search of kReaderKeys: true for the reader's own keys and for Tab and Backspace, so
// kelvo_key returns 1 and the page cancels the browser's default action. Any other key, such as
// Key::A, gives false.
bool reader_uses(platform::Key key) {
  return std::find(std::begin(kReaderKeys), std::end(kReaderKeys), key) != std::end(kReaderKeys);
}

}  // namespace kelvo::frontend::web
