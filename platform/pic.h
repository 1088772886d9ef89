// 8259A programmable interrupt controller, master only (IRQ 0 to 7).
//
//   20h write: OCW2 when bits 4-3 are 00: 20h non-specific end of interrupt
//              (clears the highest priority in-service bit), 60h + n the
//              specific end of interrupt for line n; other OCW2 commands
//              (rotation) are ignored. OCW3 when bits 4-3 are 01: bits 1-0
//              = 10b selects the request register, 11b the in-service
//              register for reads of 20h. ICW1 when bit 4 is set: starts an
//              initialisation sequence; the ICW2 (vector base), ICW3 and ICW4
//              writes to 21h that follow are taken and the vector base stays
//              08h, as the BIOS set it.
//   20h read:  the request or the in-service register, as OCW3 selected
//              (request register after boot).
//   21h read/write: interrupt mask register, bit n masks IRQ n.
//
// A line's request is latched on its rising edge (raise). It is delivered when
// the processor's interrupt flag is set, the line is unmasked and no line of
// the same or higher priority (lower number) is in service. Delivery moves the
// request into the in-service register; until the handler's EOI clears it,
// that line and those of lower priority are not delivered again.
//
// Host door: host threads raise interrupt lines (atomics); handlers run on the
// program's thread at check points.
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

  void raise(int line);                  // program thread; lines 0 to 7
  void raise_from_host_thread(int line); // any thread; collected at the next check point

  // The line to deliver now, if any; marks it in service.
  std::optional<int> acknowledge();
  bool has_deliverable() const;
  // Whether any unmasked line is requested at all: the quick question every
  // check point asks before has_deliverable().
  bool any_unmasked_request() const {
    return ((irr_ | async_irr_.load(std::memory_order_relaxed)) & ~imr_) != 0;
  }

  std::uint8_t requests() const { return irr_; }
  std::uint8_t in_service() const { return isr_; }
  std::uint8_t mask() const { return imr_; }

 private:
  void collect_async();
  std::uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
  bool read_isr_ = false;
  int init_words_left_ = 0;  // ICW2 to ICW4 still expected on 21h
  std::atomic<std::uint8_t> async_irr_{0};
};

}  // namespace kelvo::platform
