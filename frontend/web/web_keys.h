// The browser's keys as the emulated keyboard's: KeyboardEvent.code names
// the physical key, whatever the user's layout, as SDL's scancodes do for the
// window; each maps to a key of the US keyboard and so to its scan code set 1
// bytes (grey keys behind E0h, Pause its own sequence).
#pragma once

#include <optional>
#include <string_view>

#include "platform/keyboard_keys.h"

namespace kelvo::frontend::web {

// The PC key for a KeyboardEvent.code ("ArrowUp", "NumpadAdd", "F5");
// nullopt for keys a PC keyboard does not have (media keys, "MetaLeft").
std::optional<platform::Key> pc_key_for_code(std::string_view code);

// Whether the reader answers the key, so the page must not also act on it
// (scroll on Space and the arrows, reload on F5, help on F1, ...).
bool reader_uses(platform::Key key);

}  // namespace kelvo::frontend::web
