// What a device plugs into the machine with.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kelvo::platform {

// A device on the I/O bus, attached to a range of ports.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual std::uint8_t port_in(std::uint16_t port) = 0;
  virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
  // The earliest machine time at which a read of `port` may give another
  // value without any port or memory access in between. A loop polling the
  // port lets time jump there instead of spinning (the retrace bit of the VGA
  // status register is the case that matters). Default: soon, i.e. polling.
  virtual Picos next_change(std::uint16_t port, Picos now) {
    (void)port;
    return now;
  }
};

// A device whose state moves with time (timer, keyboard, VGA timing, sound).
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  // The next moment the device has something to do (raise a line, start a
  // retrace); kNever when it waits for the program. The machine asks again
  // after port I/O, a service or run_until; a device whose next event comes
  // earlier by any other way (the host queueing a key) calls
  // Machine::reschedule(), or check points would pass it by.
  virtual Picos next_event() const = 0;
  // Bring the device up to `now`; called at every check point that reaches
  // next_event(), and never with a time earlier than a previous call.
  virtual void run_until(Picos now) = 0;

  static constexpr Picos kNever = ~Picos{0};
};

}  // namespace kelvo::platform
