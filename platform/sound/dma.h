// The two 8237A DMA controllers of the AT: channels 0-3 move bytes, 4-7 move
// words (channel 4 is the cascade and is never used here).
//
//   00h-07h  address and count of channels 0-3 (through the byte flip-flop)
//   08h      status (read: terminal-count bits 0-3, cleared by the read)
//   0Ah      single mask bit, 0Bh mode, 0Ch clear flip-flop, 0Dh master clear,
//   0Eh      clear all masks, 0Fh write all masks
//   C0h-DEh  the same for channels 4-7, registers two ports apart
//   81h-8Fh  page registers: 87h 83h 81h 82h for channels 0-3, 8Fh 8Bh 89h 8Ah for 4-7
//
// Only memory-to-device (read) transfers with single or demand mode are of
// interest: a sound card pulls its samples. The card asks for its units with
// pull(); a count read first brings the card up to the present, so a driver
// that reads the count sees exactly how far the card has played.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/machine.h"

namespace kelvo::platform {

class DmaController : public PortDevice {
 public:
  explicit DmaController(Machine& machine);

  std::uint8_t port_in(std::uint16_t port) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;

  // Moves up to out.size() bytes from memory for `channel` (an even number of
  // bytes on channels 4-7), as the device's DREQ would. Stops at terminal
  // count unless the channel auto-initialises; returns the bytes moved. A
  // masked channel moves nothing.
  std::size_t pull(int channel, std::span<std::uint8_t> out);
  // Bytes left before terminal count (count register + 1, in bytes).
  std::uint32_t bytes_to_terminal_count(int channel) const;
  bool masked(int channel) const { return ch_[std::size_t(channel)].masked; }
  bool auto_init(int channel) const { return (ch_[std::size_t(channel)].mode & 0x10) != 0; }

  // Called before the controller answers a read, so that the device on the
  // channel can catch up with the machine's time first.
  std::function<void()> before_read;

 private:
  struct Channel {
    std::uint16_t base_address = 0, base_count = 0;
    std::uint16_t address = 0, count = 0;
    std::uint8_t page = 0, mode = 0;
    bool masked = true;
  };
  bool write_register(int controller, int reg, std::uint8_t value);
  std::uint8_t read_register(int controller, int reg);
  std::uint32_t physical(int channel) const;

  Machine& m_;
  std::array<Channel, 8> ch_{};
  std::array<bool, 2> flip_flop_{};
  std::array<std::uint8_t, 2> terminal_count_bits_{};
};

}  // namespace kelvo::platform
