// PIT channel 0 (ports 40h-43h, IRQ 0) and the BIOS timer handler (vector 08h).
//
//   43h write: control word. Bits 7-6 channel (only 0 is modelled; words for
//              channels 1 and 2 are taken and ignored, read-back is ignored),
//              bits 5-4 access (00 latch the count, 01 low byte, 10 high
//              byte, 11 low then high), bits 3-1 mode. A control word for
//              channel 0 stops the counter until a new count is written, as
//              the 8254 does.
//   40h write: the count (divisor), by the access mode; 0 means 65536. The
//              counter restarts when the last byte arrives.
//   40h read:  the count as latched or running, by the access mode.
//
// Ticks: the output's rising edges, every divisor periods of the 1193182 Hz
// input clock in the periodic modes 2 and 3; once, at the terminal count,
// in the one-shot modes 0, 1, 4 and 5 (gate and trigger are not modelled: the
// count starts when written). Tick k after a (re)start at time t0 falls at
// t0 + ceil(k * divisor * 10^12 / 1193182) ps, computed in 128 bits so that
// a virtual run is exact and the same on every host. Each tick raises IRQ 0.
//
// The BIOS timer handler counts ticks in the dword at 0040:006Ch and wraps it
// at midnight (1800B0h ticks), setting the overflow byte at 0040:0070h.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kelvo::platform {

struct PcOptions;

inline constexpr std::uint32_t kPitInputHz = 1193182;
// Ticks of the BIOS's 18.2 Hz count in one day.
inline constexpr std::uint32_t kBiosTicksPerDay = 0x1800B0;

class Pit : public PortDevice, public TimedDevice {
 public:
  Pit(Machine& machine, const PcOptions& options);

  std::uint8_t port_in(std::uint16_t port) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;
  Picos next_event() const override;
  void run_until(Picos now) override;

  // Channel 0's divisor, 1 to 65536 (a programmed 0 reads as 65536).
  std::uint32_t divisor() const { return divisor_; }
  std::uint8_t mode() const { return mode_; }
  // Ticks raised on IRQ 0 since the machine started.
  std::uint64_t ticks() const { return ticks_total_; }
  // Whether the counter runs (false between a control word and its count).
  bool counting() const { return counting_; }
  // The tick rate in millihertz (18206 for the BIOS divisor), for reports.
  std::uint64_t rate_mhz() const { return std::uint64_t(kPitInputHz) * 1000 / divisor_; }

 private:
  enum class Access : std::uint8_t { Latch = 0, Low = 1, High = 2, LowHigh = 3 };

  bool periodic() const { return mode_ == 2 || mode_ == 3; }
  void bios_timer_handler();
  void restart(Picos now);
  Picos tick_time(std::uint64_t k) const;
  std::uint16_t current_count(Picos now) const;

  Machine& m_;
  std::uint32_t divisor_ = 65536;
  std::uint8_t mode_ = 3;
  Access access_ = Access::LowHigh;
  bool counting_ = true;
  Picos start_ = 0;                 // when the counter was last (re)loaded
  std::uint64_t ticks_since_start_ = 0;
  Picos next_tick_ = 0;             // tick_time(ticks_since_start_ + 1), asked at every check point
  std::uint64_t ticks_total_ = 0;
  // Write side: the low byte of a low/high count waits for its high byte.
  bool write_high_next_ = false;
  std::uint8_t pending_low_ = 0;
  // Read side: a latched count and the low/high flip-flop.
  bool latched_ = false;
  std::uint16_t latch_ = 0;
  bool read_high_next_ = false;
};

}  // namespace kelvo::platform
