// The US keyboard layout of the BIOS: what word (scan code in the high byte,
// character in the low byte) a make code stores in the keyboard buffer,
// depending on the shift states. The words are the enhanced (int 16h 10h)
// forms; int 16h 00h maps them to the older forms on the way out.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvo::platform {

struct ShiftState {
  bool shift = false;  // either Shift key down
  bool ctrl = false;
  bool alt = false;
  bool num_lock = false;
  bool caps_lock = false;
};

// The buffer word for make code `code` (bit 7 clear), `grey` when it came
// behind an E0h prefix; nullopt for keys that store nothing (the shift and
// lock keys themselves, combinations the BIOS ignores).
std::optional<std::uint16_t> translate_key(std::uint8_t code, bool grey, const ShiftState& state);

// The word int 16h functions 00h and 01h report for an enhanced buffer
// word; nullopt for words only the enhanced functions report (F11, F12,
// Alt+cursor keys and the like), which those functions discard.
std::optional<std::uint16_t> standard_form(std::uint16_t word);

}  // namespace kelvo::platform
