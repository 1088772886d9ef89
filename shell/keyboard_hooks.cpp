// The keyboard mailbox: while the reader runs, our own keyboard handler
// keeps the newest make code in a one-byte mailbox and nothing reaches the
// BIOS or DOS.
#include "shell/shell.h"
#include "platform/memory.h"

namespace kelvo {

namespace {
constexpr std::uint8_t kKeyboardVector = 0x09;
constexpr std::uint8_t kDivideVector = 0x00;
constexpr std::uint16_t kKeyboardData = 0x60;
constexpr std::uint16_t kKeyboardControl = 0x61;
constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr platform::FarPtr kBufferHead{std::uint16_t(platform::bda::kKbdBufferHead - platform::bda::kBase), 0x40};
constexpr platform::FarPtr kBufferTail{std::uint16_t(platform::bda::kKbdBufferTail - platform::bda::kBase), 0x40};
}  // namespace

void Shell::hook_keys() {
  auto& m = m_;
  m.cli();
  saved_keyboard_vector = m.get_vector(kKeyboardVector);
  m.set_vector(kKeyboardVector, key_handler_entry_);
  saved_divide_vector = m.get_vector(kDivideVector);
  m.set_vector(kDivideVector, divide_handler_entry_);
  m.sti();
}

void Shell::unhook_keys() {
  auto& m = m_;
  m.cli();
  m.set_vector(kKeyboardVector, saved_keyboard_vector);
  m.set_vector(kDivideVector, saved_divide_vector);
  // Whatever was typed before or during the run never reaches the prompt.
  m.write16(kBufferTail, m.read16(kBufferHead));
  m.sti();
}

std::uint8_t Shell::take_key() {
  // Not guarded against the handler: a key arriving between the read and the
  // clear is lost, as one replaced in the mailbox would be.
  const std::uint8_t code = key_mailbox;
  if (code) key_mailbox = 0;
  else ++empty_key_takes;
  return code;
}

void Shell::key_handler() {
  if (key_handler_busy) return;
  key_handler_busy = 1;
  auto& m = m_;
  const std::uint8_t byte = m.in8(kKeyboardData);
  // Break codes, the E0h/E1h prefixes and controller replies all have bit 7
  // set and are dropped. A 00h (overrun) is stored like a make code.
  if ((byte & 0x80) == 0) key_mailbox = byte;
  const std::uint8_t control = m.in8(kKeyboardControl);
  m.out8(kKeyboardControl, std::uint8_t(control | 0x80));
  m.out8(kKeyboardControl, control);
  m.out8(kPicCommand, kEndOfInterrupt);
  key_handler_busy = 0;
}

void Shell::divide_handler() {
  // Returns at once, changing nothing. The reader's own code never divides
  // on the emulated processor, so nothing can loop on a faulting division.
}

}  // namespace kelvo
