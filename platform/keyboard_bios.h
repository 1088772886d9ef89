// The BIOS's keyboard services: the IRQ 1 handler on vector 09h that turns
// scan codes into buffer words and shift states, and int 16h.
//
// BIOS data area: shift flags at 0040:0017h (bit 0 right Shift, 1 left
// Shift, 2 Ctrl, 3 Alt, 4 Scroll Lock on, 5 Num Lock on, 6 Caps Lock on,
// 7 Insert on) and 0040:0018h (bit 0 left Ctrl down, 1 left Alt down,
// 4 Scroll Lock down, 5 Num Lock down, 6 Caps Lock down, 7 Insert down);
// 0040:0096h (bit 1 last byte was E0h, bit 2 right Ctrl down, bit 3 right
// Alt down, bit 4 enhanced keyboard). The buffer: words from 0040:001Eh to
// 0040:003Dh, head at 001Ah, tail at 001Ch, its bounds at 0080h and 0082h;
// one slot always stays free, so it holds 15 keys.
//
// int 16h: 00h/10h wait for a key and take it (AX), 01h/11h look at the
// next key (ZF clear and AX) or report none (ZF set), 02h shift flags in AL,
// 12h with the extended flags in AH, 05h store CX as a key (AL 0, or 1 when
// the buffer is full). 00h and 01h report the older forms of the enhanced
// keys and skip the keys only the enhanced functions know.
//
// Not modelled: the Pause key's wait (the handler takes the sequence and
// carries on), Ctrl+Break, Ctrl+Alt+Del, Print Screen, Alt+keypad
// composition and the keyboard lights.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"

namespace kelvo::platform {

struct PcOptions;

namespace bda {
inline constexpr std::uint32_t kKeyboardFlags3 = 0x496;
inline constexpr std::uint16_t kKbdBufferFirst = 0x001E;  // offsets from 0040h
inline constexpr std::uint16_t kKbdBufferLimit = 0x003E;
}  // namespace bda

class KeyboardBios {
 public:
  KeyboardBios(Machine& machine, const PcOptions& options);

  // The handler of vector 09h and of int 16h (also reachable through the
  // vectors, which is how the program calls them).
  void irq_handler();
  void int16(Regs& r);

  // Keys waiting in the buffer, and the shift flags byte; for tests.
  int buffered_keys();
  std::uint8_t shift_flags();

 private:
  std::uint16_t bda16(std::uint32_t addr);
  void set_bda16(std::uint32_t addr, std::uint16_t v);
  std::uint8_t bda8(std::uint32_t addr);
  void set_bda8(std::uint32_t addr, std::uint8_t v);

  void process(std::uint8_t byte);
  bool store(std::uint16_t word);
  std::optional<std::uint16_t> peek();
  void drop_first();
  // Next key for the standard functions (00h/01h), skipping enhanced-only ones.
  std::optional<std::uint16_t> peek_standard();
  void wait_for_key();

  Machine& m_;
  int pause_bytes_left_ = 0;  // bytes of a Pause sequence still to swallow
};

}  // namespace kelvo::platform
