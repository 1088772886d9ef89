// The keyboard and its controller (ports 60h, 61h, 64h; IRQ 1).
//
//   60h read:  the output buffer: the byte the keyboard sent last. Reading it
//              empties the buffer; the next queued byte follows one byte time
//              later and raises IRQ 1 again. A byte nobody reads keeps the
//              keyboard quiet (and IRQ 1 with it), as on the 8042.
//   60h write: a command to the keyboard; it answers FAh (EEh to the echo
//              command EEh; FAh AAh to the reset FFh).
//   61h read/write: system control port B. Bits 0-3 as written; bit 4 the
//              memory refresh toggle (every 18 PIT input clocks). A write with
//              bit 7 set followed by one with it clear is the XT-style
//              acknowledge pulse that keyboard handlers send.
//   64h read:  status: bit 0 output buffer full, bit 2 system flag, bit 4
//              keyboard not inhibited. 64h write: controller commands; ADh
//              disables and AEh enables the keyboard interface, the rest are
//              taken and ignored.
//
// Host side (front ends, tests; on the program thread): key_down, key_up and
// send_raw queue the bytes of scan code set 1. The keyboard buffers up to 16
// bytes; past that it stores its overrun code 00h in place of the last byte.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/keyboard_bios.h"
#include "platform/keyboard_keys.h"
#include "platform/machine.h"

namespace kelvo::platform {

struct PcOptions;

class Keyboard : public PortDevice, public TimedDevice {
 public:
  // Time from the moment the output buffer is free to the next byte in it:
  // about one byte on the keyboard's serial line.
  static constexpr Picos kByteTime = 500 * kPicosPerMicro;
  static constexpr std::size_t kQueueBytes = 16;

  Keyboard(Machine& machine, const PcOptions& options);

  // --- host side ----------------------------------------------------------
  // A key goes down; with repeat, the typematic repeat of a held key (the
  // make code again; Pause does not repeat).
  void key_down(Key key, bool repeat = false);
  void key_up(Key key);
  // Down and up, as a key script's token does.
  void press(Key key);
  // Any byte, as if the keyboard had sent it (replies, error codes).
  void send_raw(std::uint8_t byte);

  // --- the controller ----------------------------------------------------------
  std::uint8_t port_in(std::uint16_t port) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;
  Picos next_change(std::uint16_t port, Picos now) override;
  Picos next_event() const override;
  void run_until(Picos now) override;

  // Read-outs for tests and front ends.
  std::size_t queued_bytes() const { return queue_.size(); }
  bool output_full() const { return output_full_; }
  std::uint64_t acknowledge_pulses() const { return ack_pulses_; }
  KeyboardBios& bios() { return bios_; }

 private:
  void enqueue(std::uint8_t byte);
  void schedule(Picos at);

  Machine& m_;
  std::deque<std::uint8_t> queue_;
  std::uint8_t output_ = 0;
  bool output_full_ = false;
  bool enabled_ = true;
  Picos next_delivery_ = kNever;
  std::uint8_t port61_ = 0;
  std::uint64_t ack_pulses_ = 0;
  KeyboardBios bios_;
};

}  // namespace kelvo::platform
