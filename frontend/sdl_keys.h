// The host keyboard's keys (SDL scancodes: positions, not characters) as the
// keys of the emulated PC's US keyboard.
#pragma once

#include <SDL.h>

#include <optional>

#include "platform/keyboard_keys.h"

namespace kelvo::frontend {

std::optional<platform::Key> pc_key_for(SDL_Scancode scancode);

}  // namespace kelvo::frontend
