// The CMOS real-time clock and its RAM (ports 70h, 71h).
//
//   70h write: register index in bits 0-6; bit 7 masks the NMI (kept, no
//              effect here).
//   71h read/write: the selected register.
//
// Registers: 00h seconds, 02h minutes, 04h hours, 06h day of week, 07h day
// of month, 08h month, 09h year, 32h century, in the format register 0Bh
// selects (bit 2 binary instead of BCD, bit 1 24-hour instead of 12-hour,
// where 12-hour hours carry bit 7 for p.m.); 0Ah status A: bit 7 update in
// progress during the last 244 us of each second, 26h in the low bits (the
// 32768 Hz time base, 1024 Hz rate); 0Bh status B, 02h at boot (24-hour,
// BCD); 0Ch status C, 00h; 0Dh status D, 80h (the battery is good).
//
// The time starts at the host's local time at boot (or the time the options
// give, on 1 January 1994) and runs with the machine clock, whole seconds
// from the boot's first moment: the clock reads one second later one second
// of machine time later, in virtual time the same on every run. A still
// clock (PcOptions::clock_still) is one whose oscillator's divider is held
// in reset: status A reads 66h (divider bits 110b), no update is ever in
// progress, and time and date read their boot values for as long as the
// machine runs. Host tools take it for frames that must not depend on how
// long the way to them took.
//
// A held byte (set_raw from tests, or any write to port 71h) replaces the
// register's value until release_raw: the clock keeps running underneath,
// and the register reads the running time again once released. The reader
// never sets the clock, so writes are not turned into a new time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/machine.h"

namespace kelvo::platform {

struct PcOptions;

class Cmos : public PortDevice {
 public:
  // The update-in-progress window before each second's update.
  static constexpr Picos kUpdateWindow = 244 * kPicosPerMicro;

  Cmos(Machine& machine, const PcOptions& options);

  std::uint8_t port_in(std::uint16_t port) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;
  Picos next_change(std::uint16_t port, Picos now) override;

  // The register's value now, as port 71h would give it.
  std::uint8_t read_register(std::uint8_t reg) const;
  // Hold a raw byte in a register (12-hour values, out-of-range values);
  // release_raw lets the register show the running clock again.
  void set_raw(std::uint8_t reg, std::uint8_t value);
  void release_raw(std::uint8_t reg);

  // Seconds since midnight now, by the running clock (for the BIOS tick
  // count at boot and for tests).
  std::uint32_t seconds_of_day() const;
  std::uint8_t index() const { return index_; }
  bool nmi_masked() const { return nmi_masked_; }

 private:
  struct Time {
    int year, month, day, weekday;  // weekday 1 = Sunday
    int hour, minute, second;
  };
  Time now_time() const;
  std::uint8_t encode(int value) const;
  std::uint8_t encode_hour(int hour) const;

  Machine& m_;
  std::int64_t boot_days_ = 0;     // days since 1970-01-01 at boot
  std::uint32_t boot_second_ = 0;  // seconds since midnight at boot
  bool still_ = false;             // the divider held in reset: no second ever passes
  std::uint8_t index_ = 0;
  bool nmi_masked_ = false;
  std::array<std::uint8_t, 128> ram_{};
  std::array<bool, 128> held_{};
};

}  // namespace kelvo::platform
