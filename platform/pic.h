// 8259A programmable interrupt controller, master only (IRQ 0 to 7).
//
//   20h write: OCW2. 20h = non-specific end of interrupt: clears the highest
//              priority in-service bit. Other commands (ICW1/OCW3) are taken
//              and ignored; the BIOS set-up is already done.
//   21h read/write: interrupt mask register, bit n masks IRQ n.
//
// A line's request is latched on its rising edge (raise). It is delivered when
// the processor's interrupt flag is set, the line is unmasked and no line of
// the same or higher priority (lower number) is in service. Delivery moves the
// request into the in-service register; until the handler's EOI clears it,
// that line and those of lower priority are not delivered again.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/devices.h"

namespace kelvo::platform {

class Pic : public PortDevice {
 public:
  std::uint8_t port_in(std::uint16_t port) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;

  void raise(int line);                  // program thread
  void raise_from_host_thread(int line); // any thread; collected at the next check point

  // The line to deliver now, if any; marks it in service.
  std::optional<int> acknowledge();
  bool has_deliverable() const;

  std::uint8_t requests() const { return irr_; }
  std::uint8_t in_service() const { return isr_; }
  std::uint8_t mask() const { return imr_; }

 private:
  void collect_async();
  std::uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
  std::atomic<std::uint8_t> async_irr_{0};
};

}  // namespace kelvo::platform
